/*
 * Opens the system's libcurl at run time and fills a table of function pointers from it. Get()
 * runs Load() on its first call and keeps the outcome, so later calls return the same table, or
 * the same nullptr after a failure, without trying again. The table is handed out only once each
 * symbol has been found and curl_global_init has succeeded.
 */
#include "platform/inet/CurlLibrary.h"

#include <dlfcn.h>

namespace {

// F is deduced from the destination, so the cast follows curl's own declaration; dlsym matches the
// name alone and cannot check the signature.
template <typename F> bool Resolve(void* Library, const char* Name, F& Function) {
    Function = reinterpret_cast<F>(dlsym(Library, Name));
    return Function != nullptr;
}

TCurlLibrary* Load() {
    // RTLD_NOW binds the library's undefined functions here, so one that cannot be bound gives
    // nullptr now instead of ending the program at a later call.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static TCurlLibrary curl;
    decltype(&::curl_global_init) globalInit = nullptr;
    const bool resolved = Resolve(library, "curl_global_init", globalInit) &&
                          Resolve(library, "curl_multi_init", curl.multi_init) &&
                          Resolve(library, "curl_multi_cleanup", curl.multi_cleanup) &&
                          Resolve(library, "curl_multi_add_handle", curl.multi_add_handle) &&
                          Resolve(library, "curl_multi_remove_handle", curl.multi_remove_handle) &&
                          Resolve(library, "curl_multi_perform", curl.multi_perform) &&
                          Resolve(library, "curl_multi_poll", curl.multi_poll) &&
                          Resolve(library, "curl_multi_info_read", curl.multi_info_read) &&
                          Resolve(library, "curl_easy_init", curl.easy_init) &&
                          Resolve(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                          Resolve(library, "curl_easy_setopt", curl.easy_setopt) &&
                          Resolve(library, "curl_easy_getinfo", curl.easy_getinfo) &&
                          Resolve(library, "curl_url", curl.url) &&
                          Resolve(library, "curl_url_cleanup", curl.url_cleanup) &&
                          Resolve(library, "curl_url_set", curl.url_set) &&
                          Resolve(library, "curl_url_get", curl.url_get) &&
                          Resolve(library, "curl_free", curl.free);
    // An older libcurl without one of these (curl_multi_poll came with 7.66)
    // is treated as none at all.
    if (!resolved || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        dlclose(library);
        return nullptr;
    }
    return &curl;
}

} // namespace

const TCurlLibrary* TCurlLibrary::Get() {
    static const TCurlLibrary* const loaded = Load(); // thread-safe, once
    return loaded;
}
