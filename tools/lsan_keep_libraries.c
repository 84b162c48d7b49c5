/* Linked into every executable of the sanitizer build only. The GL driver
 * and the libraries SDL loads are closed at shutdown, before the leak check
 * runs; LeakSanitizer then cannot name their frames (so lsan.supp cannot
 * match them) and memory still held by their globals shows up as leaked.
 * Keeping every loaded library mapped until exit avoids both. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
