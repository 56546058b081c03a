# Debian's JUCE with the few mends of cmake/juce-patches/ (each patch file opens with what it mends and why).
#
# At configure time every module a patch touches is copied from JUCE_MODULES_DIR into this tree's
# juce-patched/ folder and the patches are applied to the copy. JUCE's target of each such module then compiles
# its sources from the copy, and velk_use_patched_juce() puts the copy's folder ahead of Debian's on a target's
# include path, so <juce_xxx/...> finds the patched headers too. Every other module is Debian's, untouched.
#
# The copy is made again whenever a patch or a file of a copied module changes. A patch that no longer applies
# (after Debian updates JUCE, say) stops the configure step with the patch file's name and GNU patch's report.
#
# Each copy lies in a folder named by its fingerprint (juce-patched/<fingerprint>/), so that every compile line
# of JUCE code names the patch set it was made with. A compiler cache in direct mode (ccache) does not notice a
# header that appears in a folder already on the include path, and would hand back objects built from Debian's
# headers for a patch that touches a module not patched before.

set(VELK_JUCE_PATCH_DIR "${PROJECT_SOURCE_DIR}/cmake/juce-patches")
set(VELK_PATCHED_JUCE_ROOT "${CMAKE_BINARY_DIR}/juce-patched")

# The modules the patches touch ("+++ b/<module>/..." lines), and the files, relative to the modules folder.
function(_velk_juce_patch_targets patches out_modules out_files)
    set(modules "")
    set(files "")
    foreach(patch IN LISTS patches)
        file(STRINGS "${patch}" targets REGEX "^\\+\\+\\+ b/")
        foreach(line IN LISTS targets)
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t ]+).*$" "\\1" path "${line}")
            list(APPEND files "${path}")
            string(REGEX REPLACE "/.*$" "" module "${path}")
            list(APPEND modules "${module}")
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES modules)
    list(REMOVE_DUPLICATES files)
    set(${out_modules} "${modules}" PARENT_SCOPE)
    set(${out_files} "${files}" PARENT_SCOPE)
endfunction()

# What the copy depends on: the patches' text and every file of the copied modules (name and time).
function(_velk_juce_patch_fingerprint patches modules out_var)
    set(text "${JUCE_MODULES_DIR}\n")
    foreach(patch IN LISTS patches)
        file(SHA256 "${patch}" hash)
        get_filename_component(name "${patch}" NAME)
        string(APPEND text "${name} ${hash}\n")
    endforeach()
    foreach(module IN LISTS modules)
        file(GLOB_RECURSE module_files LIST_DIRECTORIES false RELATIVE "${JUCE_MODULES_DIR}"
             "${JUCE_MODULES_DIR}/${module}/*")
        list(SORT module_files)
        foreach(path IN LISTS module_files)
            file(TIMESTAMP "${JUCE_MODULES_DIR}/${path}" time "%s" UTC)
            string(APPEND text "${path} ${time}\n")
        endforeach()
    endforeach()
    string(SHA256 fingerprint "${text}")
    set(${out_var} "${fingerprint}" PARENT_SCOPE)
endfunction()

function(_velk_make_patched_juce dir patches modules files)
    find_program(VELK_PATCH_EXECUTABLE patch)
    if(NOT VELK_PATCH_EXECUTABLE)
        message(FATAL_ERROR "The build patches Debian's JUCE and needs GNU patch: apt-get install patch")
    endif()

    file(REMOVE_RECURSE "${VELK_PATCHED_JUCE_ROOT}")
    foreach(module IN LISTS modules)
        if(NOT IS_DIRECTORY "${JUCE_MODULES_DIR}/${module}")
            message(FATAL_ERROR "A JUCE patch names the module ${module}, which is not in ${JUCE_MODULES_DIR}")
        endif()
        file(COPY "${JUCE_MODULES_DIR}/${module}" DESTINATION "${dir}")
    endforeach()

    # JUCE's sources end their lines in CR LF; the patches are kept with plain LF, so the files they touch are
    # given plain LF first (GNU patch will not match one against the other).
    foreach(path IN LISTS files)
        set(copy "${dir}/${path}")
        if(EXISTS "${copy}")
            file(READ "${copy}" content)
            string(REPLACE "\r\n" "\n" content "${content}")
            file(WRITE "${copy}" "${content}")
        endif()
    endforeach()

    # No fuzz: a hunk whose context changed in another JUCE is reworked by hand, never placed by a guess.
    foreach(patch IN LISTS patches)
        get_filename_component(name "${patch}" NAME)
        execute_process(
            COMMAND "${VELK_PATCH_EXECUTABLE}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch --reject-file=-
                    --directory "${dir}" --input "${patch}"
            RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE "${VELK_PATCHED_JUCE_ROOT}")
            message(FATAL_ERROR "The JUCE patch ${name} no longer applies to the JUCE in ${JUCE_MODULES_DIR} "
                                "(has Debian updated JUCE?). Rework it against those sources, or drop it if that "
                                "JUCE mends the fault itself. patch said:\n${output}")
        endif()
        message(STATUS "Patched JUCE: ${name}")
    endforeach()
    file(WRITE "${dir}/.complete" "")
endfunction()

# Copies and patches the modules when needed, then points their JUCE targets at the copy. Sets
# VELK_PATCHED_JUCE_DIR, the folder that holds the patched modules.
function(velk_patch_juce_modules)
    file(GLOB patches CONFIGURE_DEPENDS "${VELK_JUCE_PATCH_DIR}/*.patch")
    list(SORT patches)
    _velk_juce_patch_targets("${patches}" modules files)

    # Editing a patch, or Debian changing a patched file, configures the tree again.
    set(watched ${patches})
    foreach(path IN LISTS files)
        list(APPEND watched "${JUCE_MODULES_DIR}/${path}")
    endforeach()
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${watched})

    _velk_juce_patch_fingerprint("${patches}" "${modules}" fingerprint)
    string(SUBSTRING "${fingerprint}" 0 16 fingerprint)
    set(dir "${VELK_PATCHED_JUCE_ROOT}/${fingerprint}")
    if(NOT EXISTS "${dir}/.complete")
        _velk_make_patched_juce("${dir}" "${patches}" "${modules}" "${files}")
    endif()
    set(VELK_PATCHED_JUCE_DIR "${dir}" PARENT_SCOPE)

    foreach(module IN LISTS modules)
        if(NOT TARGET ${module})
            message(FATAL_ERROR "A JUCE patch names the module ${module}, which has no JUCE target")
        endif()
        get_target_property(sources ${module} INTERFACE_SOURCES)
        set(patched_sources "")
        foreach(source IN LISTS sources)
            string(REPLACE "${JUCE_MODULES_DIR}/${module}/" "${dir}/${module}/" source "${source}")
            list(APPEND patched_sources "${source}")
        endforeach()
        set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "${patched_sources}")
    endforeach()
endfunction()

# Puts the patched modules ahead of Debian's on `target`'s include path. On the plug-in's shared code this
# reaches every target that compiles JUCE: the format wrappers and velk_juce_usage read its include folders.
function(velk_use_patched_juce target)
    target_include_directories(${target} BEFORE PRIVATE "${VELK_PATCHED_JUCE_DIR}")
endfunction()

velk_patch_juce_modules()
