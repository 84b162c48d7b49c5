// The command line and the small helpers kept beside it: bounded
// formatting, the version text and the rating quantisation used by
// inventory and vehicle trading.
#pragma once

// Reads the options of a blank-separated command line. The text is split in
// place. "-full", "-window", "-flush", "-lowq" and "-highq" act directly;
// "-<console variable>" takes the next token as that variable's value.
// Option names are compared without regard to case.
void ParseCommandLine(char* text);

// "v1.02 (build ...)" when withBuild is set, else "v1.02". One static
// buffer, overwritten by each call.
const char* GetVersionText(bool withBuild);

// printf-style formatting into a caller buffer of 200 (500) characters;
// longer output is cut, the buffer is always terminated.
void FormatString200(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FormatString500(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

// v / 4 rounded to nearest, halves upward.
int RoundQuarter(int v);

// v / 65535 clamped to 0..1, times 10.
float DequantiseRating16(int v);

// r / 10 clamped to 0..1, times 65535, rounded to nearest (halves upward).
int QuantiseRating16(float r);
