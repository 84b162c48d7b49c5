/* Linked into every executable of the sanitizer build only: defaults that
 * ASAN_OPTIONS may still override.
 *
 * intercept_tls_get_addr=0: this runtime guesses the bounds of each dynamic
 * TLS block from a header that the C library no longer writes. A block
 * whose address happens to sit 16 bytes past a page boundary (a few runs in
 * a hundred of the game, whose GL driver is loaded with dlopen) gets bounds
 * read from whatever lies before it, and the leak check at exit then scans
 * them and dies ("Tracer caught signal 11", exit code 1). The blocks stay
 * roots without the guess: they are allocations of the dynamic linker,
 * which the leak check counts as reachable. */
const char* __asan_default_options(void);

const char* __asan_default_options(void)
{
    return "intercept_tls_get_addr=0";
}
