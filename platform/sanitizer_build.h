#pragma once
// VMR_ADDRESS_SANITIZED is defined in builds that run under AddressSanitizer (GCC and clang tell it apart).
#if defined(__SANITIZE_ADDRESS__)
#define VMR_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VMR_ADDRESS_SANITIZED 1
#endif
#endif
