// Leak checking of a test binary whose screens draw through the GL driver and fetch over TLS; at
// the leak check a thread-local block the driver left behind can crash the checker's tracer.
// Thread-local blocks are therefore not scanned for references, and what only they held (the
// loader's scope lists and error texts, the TLS library's per-thread state) is exempt.
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:add_to_global_resize\nleak:_dl_map_object_deps\nleak:_dlerror_run\nleak:libcrypto.so\n";
}
