/*
 * Turns a command line into writes to console variables, and holds small formatting and rounding
 * helpers. ParseCommandLine handles tokens from left to right, so a later option overrides an
 * earlier one that touched the same variable. Quality presets pass through the pending option
 * values, while other options write their variable at once. Named variables are looked up through
 * the console manager and are reported as unknown when there is none.
 */
#include "Root/CommandLine.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "Gimbrel/Helpers.h"
#include "Gimbrel/Log.h"
#include "Gimbrel/String.h"
#include "Render/RenderConVars.h"
#include "Root/ConVar.h"
#include "Root/ConsoleManager.h"
#include "Root/Version.h"

namespace
{

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Cuts the next blank-separated token out of the text in place; null when
// none is left.
char* NextToken(char*& cursor)
{
    while (*cursor && IsBlank(*cursor))
        ++cursor;
    if (!*cursor)
        return nullptr;
    char* token = cursor;
    while (*cursor && !IsBlank(*cursor))
        ++cursor;
    // The blank becomes the token's terminator and the cursor steps past it. At the end of the
    // text the cursor stays on the final zero, so the next call returns null.
    if (*cursor)
        *cursor++ = '\0';
    return token;
}

void ApplyCommandLinePreset(bool high)
{
    // ApplyPendingOptions writes every option, not just those in the preset. Without this reload,
    // the options the preset skips would be overwritten by stale pending values.
    ResetPendingOptions();
    ApplyQualityPreset(high);
    ApplyPendingOptions();
    r_AutoDetectSettings.SetBool(false);
}

} // namespace

void ParseCommandLine(char* text)
{
    if (!text)
        return;
    char* cursor = text;
    while (char* token = NextToken(cursor))
    {
        if (Gimbrel::CompareNoCase(token, "-full") == 0)
        {
            r_WindowedMode.SetBool(false);
            LogInfo(" Fullscreen\n");
        }
        else if (Gimbrel::CompareNoCase(token, "-window") == 0)
        {
            r_WindowedMode.SetBool(true);
            LogInfo(" Windowed\n");
        }
        else if (Gimbrel::CompareNoCase(token, "-flush") == 0)
        {
            SetLogAutoFlush(true);
            LogInfo(" Log auto-flush set\n");
        }
        else if (Gimbrel::CompareNoCase(token, "-lowq") == 0)
        {
            ApplyCommandLinePreset(false);
            LogInfo(" Low quality set\n");
        }
        else if (Gimbrel::CompareNoCase(token, "-highq") == 0)
        {
            ApplyCommandLinePreset(true);
            LogInfo(" High quality set\n");
        }
        else if (AConVar* var = token[0] == '-' && g_pConsoleManager ? g_pConsoleManager->FindConVar(token + 1)
                                                                     : nullptr)
        {
            // The next token is the value even when it starts with a dash. A missing value ends
            // the parse with the variable untouched.
            char* value = NextToken(cursor);
            if (!value)
                break;
            var->SetFromString(value);
        }
        else
            LogWarning("Unknown command-line argument '%s' ignored\n", token);
    }
}

void FormatString200(char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, 200, format, args);
    va_end(args);
}

void FormatString500(char* buffer, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, 500, format, args);
    va_end(args);
}

const char* GetVersionText(bool withBuild)
{
    static char s_Text[500];
    if (withBuild)
        FormatString500(s_Text, "v%i.%02i (build %s)", kVersionMajor, kVersionMinor, kVersionBuild);
    else
        FormatString500(s_Text, "v%i.%02i", kVersionMajor, kVersionMinor);
    return s_Text;
}

int RoundQuarter(int v)
{
    // Dividing as double and flooring treats negatives like positives: 6 gives 2, and -6 gives
    // floor(-1.0) = -1.
    return int(std::floor(double(v) / 4.0 + 0.5));
}

float DequantiseRating16(int v)
{
    return Clamp(float(v) * (1.0f / 65535.0f), 0.0f, 1.0f) * 10.0f;
}

int QuantiseRating16(float r)
{
    float fraction = r * 0.1f;
    // Written as a negated test so that NaN also becomes 0. For a rating of 7.5 the fraction is
    // 0.75, and 49151.25 rounds to 49151.
    if (!(fraction > 0.0f))
        fraction = 0.0f;
    if (fraction > 1.0f)
        fraction = 1.0f;
    return RoundHalfUp(fraction * 65535.0f);
}
