# Our own code builds with -Wall -Wextra and no warnings; JUCE's headers are included as system headers
# through velk_juce_usage, so their warnings never reach us.
function(velk_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra)
        # Results must not drift between builds: no fused multiply-add contraction anywhere in our code.
        target_compile_options(${target} PRIVATE -ffp-contract=off)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        # g++ 12 at -O2 and above reports a false "memcpy may overlap" inside libstdc++ for
        # "text" + std::string temporaries (GCC bug 105329); optimised builds (Windows Release) met it.
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
endfunction()
