/*
 * Opens libmicrohttpd with dlopen the first time microhttpd() is called, and fills one
 * process-wide table of function pointers from it. The outcome is fixed by that first call. Later
 * callers get the same table, or null with the same reason. microhttpd_loaded() hands out the
 * table without checking, so it must follow a successful microhttpd().
 */
#include "web/microhttpd_library.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// Process-wide on purpose: the library is opened at most once per process and
// stays loaded until it ends, like any shared library.
microhttpd_functions functions;
// Set by load() when loading fails; copied out to each caller that gets null.
std::string load_failure;
bool loaded = false;

template <typename Function>
bool resolve(void* library, const char* name, Function& target) {
  target = reinterpret_cast<Function>(::dlsym(library, name));
  // For example, "libmicrohttpd.so.12 has no MHD_queue_response".
  if (target == nullptr) load_failure = std::string(kMicrohttpdLibrary) + " has no " + name;
  return target != nullptr;
}

void load() {
  // RTLD_NOW resolves all of the library's symbols at open time, so a broken library fails here
  // rather than in a later call.
  void* library = ::dlopen(kMicrohttpdLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* error = ::dlerror();
    // dlerror's message when there is one, else the library's name.
    load_failure = error != nullptr ? error : kMicrohttpdLibrary;
    return;
  }
  // The && chain stops at the first missing function, so load_failure names that one and loaded
  // stays false.
  loaded = resolve(library, "MHD_start_daemon", functions.start_daemon) &&
           resolve(library, "MHD_stop_daemon", functions.stop_daemon) &&
           resolve(library, "MHD_create_response_from_buffer",
                   functions.create_response_from_buffer) &&
           resolve(library, "MHD_add_response_header", functions.add_response_header) &&
           resolve(library, "MHD_queue_response", functions.queue_response) &&
           resolve(library, "MHD_destroy_response", functions.destroy_response) &&
           resolve(library, "MHD_get_connection_info", functions.get_connection_info);
}

}  // namespace

const microhttpd_functions* microhttpd(std::string& reason) {
  static std::once_flag once;
  // call_once runs load() once even when threads race; every later call only reads its result.
  std::call_once(once, load);
  if (!loaded) {
    reason = load_failure;
    return nullptr;
  }
  return &functions;
}

const microhttpd_functions& microhttpd_loaded() { return functions; }
