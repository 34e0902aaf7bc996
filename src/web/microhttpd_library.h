#pragma once
// libmicrohttpd, loaded when the web page is first started rather than linked:
// the library brings TLS and half a dozen further libraries along, whose
// constructors alone take more than a megabyte of resident memory in every
// feeder, also in the many that never open the page.

#include <microhttpd.h>

#include <string>

// The library's file name, by its ABI version (the Debian package
// libmicrohttpd12 ships it).
inline constexpr char kMicrohttpdLibrary[] = "libmicrohttpd.so.12";

// The functions the HTTP server calls, resolved from the loaded library.
struct microhttpd_functions {
  decltype(&MHD_start_daemon) start_daemon = nullptr;
  decltype(&MHD_stop_daemon) stop_daemon = nullptr;
  decltype(&MHD_create_response_from_buffer) create_response_from_buffer = nullptr;
  decltype(&MHD_add_response_header) add_response_header = nullptr;
  decltype(&MHD_queue_response) queue_response = nullptr;
  decltype(&MHD_destroy_response) destroy_response = nullptr;
  decltype(&MHD_get_connection_info) get_connection_info = nullptr;
};

// Loads the library once and stays loaded for the life of the process. Null,
// with the reason in `reason`, when it or one of its functions is missing.
const microhttpd_functions* microhttpd(std::string& reason);

// The functions once microhttpd() has succeeded (server callbacks only).
const microhttpd_functions& microhttpd_loaded();
