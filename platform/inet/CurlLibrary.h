// TCurlLibrary: libcurl, loaded when the first internet session opens rather
// than with the program. libcurl and the TLS, name and authentication
// libraries it pulls in cost about 5 MB of resident memory that a meter
// running all day never uses unless it looks for an update.
//
// Get() may be called from any thread; the library is loaded once and stays
// loaded (and libcurl initialised) until the program ends.
#pragma once

#include <curl/curl.h>

struct TCurlLibrary {
    // The loaded library, or nullptr when libcurl cannot be loaded (no
    // internet functions then, as with no network).
    static const TCurlLibrary* Get();

    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_free) free;
};
