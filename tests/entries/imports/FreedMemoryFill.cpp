// In the sanitizer build the entries tests run with freed memory filled
// (up to 4 KiB of each block): AddressSanitizer checks the reads of our own
// code, but not those inside Qt's libraries, which are not built with it. A
// reference kept into a container that grew since (a QString of a QHash
// that moved its nodes) is read by Qt's code as the bytes it left behind,
// mostly still a valid string, and the fault goes unnoticed; over filled
// memory the same read fails at once, with the line that kept the
// reference. Options given in ASAN_OPTIONS still apply over this default.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RDESK_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RDESK_ADDRESS_SANITIZER 1
#endif

#ifdef RDESK_ADDRESS_SANITIZER
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return "max_free_fill_size=4096";
}
#endif
