// Leak checking of a test binary whose screens draw through the GL driver and fetch over TLS; at
// the leak check a thread-local block the driver left behind can crash the checker's tracer.
// Thread-local blocks are therefore not scanned for references, and what only they held is
// exempt (leak_suppressions.supp; the programs every test starts check the same way, see
// test_environment.cpp).
extern "C" const char* __lsan_default_options()
{
    return KELMORA_LEAK_OPTIONS;
}
