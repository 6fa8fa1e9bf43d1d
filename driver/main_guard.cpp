/*
 * Wraps a program's body in handlers that go from the most specific exception type to the most
 * general, because the first match wins and bad_alloc is itself a std::exception.
 */
#include "driver/main_guard.h"

#include "numerics/command_line.h"
#include "numerics/printable_text.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

int guarded_main(const char* program, int argc, char** argv, int (*body)(int argc, char** argv)) {
  try {
    return body(argc, argv);
  } catch (const usage_error& refusal) {
    // Flushed first, so that output already printed comes before the error line when both streams
    // share a terminal.
    std::fflush(stdout);
    std::fputs(usage_refusal(program, refusal).c_str(), stderr);
    return 2;
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: not enough memory; stopped\n", program);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: stopped by an unexpected failure: %s\n", program, printable_text(e.what()).c_str());
  } catch (...) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: stopped by an unexpected failure\n", program);
  }
  return 1;
}
