#pragma once

// Whether this program was built with the address sanitizer, which keeps terabytes of address
// space for its shadow memory and swells every allocation: tests that limit the address space or
// hold gigabytes skip themselves there and say why.
#if defined(__has_feature)
    #if __has_feature(address_sanitizer)
        #define VORLUNE_ADDRESS_SANITIZER_BUILD 1
    #endif
#endif
#if defined(__SANITIZE_ADDRESS__)
    #define VORLUNE_ADDRESS_SANITIZER_BUILD 1
#endif
#ifndef VORLUNE_ADDRESS_SANITIZER_BUILD
    #define VORLUNE_ADDRESS_SANITIZER_BUILD 0
#endif

namespace vorlune::test
{
constexpr bool addressSanitizerBuild = VORLUNE_ADDRESS_SANITIZER_BUILD != 0;
} // namespace vorlune::test
