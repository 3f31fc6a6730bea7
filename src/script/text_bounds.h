// Texts that parsers scan end at their NUL; a read past it is a fault even
// when it stays inside the buffer. In the sanitizer and fuzzing builds the
// unused tail of a fixed-size text buffer is marked out of bounds, so that
// such a read is reported where it happens; other builds compile it away.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define TAVO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVO_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef TAVO_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace tavo::script {

// Marks buf[strlen(buf) + 1, size) as out of bounds until the guard goes.
class TextTailGuard {
 public:
  TextTailGuard(const char* buf, size_t size) : buf_(buf), size_(size) {
#ifdef TAVO_ADDRESS_SANITIZER
    const size_t used = strnlen(buf, size) + 1;
    if (used < size) ASAN_POISON_MEMORY_REGION(buf + used, size - used);
#endif
  }
  ~TextTailGuard() {
#ifdef TAVO_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(buf_, size_);
#endif
  }
  TextTailGuard(const TextTailGuard&) = delete;
  TextTailGuard& operator=(const TextTailGuard&) = delete;

 private:
  [[maybe_unused]] const char* buf_;
  [[maybe_unused]] size_t size_;
};

}  // namespace tavo::script
