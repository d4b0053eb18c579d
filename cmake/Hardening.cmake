# SPDX-License-Identifier: Apache-2.0
# Compiler and linker hardening for the shipped library, chosen per
# architecture in this one place.

include(CheckCXXCompilerFlag)

function(grelm_branch_protection_flag out)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(${out} "-fcf-protection=full" PARENT_SCOPE)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    set(${out} "-mbranch-protection=standard" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Hardening for every object of the library.
function(grelm_harden_objects target)
  grelm_branch_protection_flag(branch)
  target_compile_options(${target} PRIVATE
    -fstack-protector-strong
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>
    ${branch})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# Link options for the shared library itself. The library has no static
# constructors or destructors and needs nothing from the C start files;
# leaving them out keeps the branch-protection marks, which Debian's start
# files (lacking a GNU property note) would otherwise strip from the whole
# library.
function(grelm_harden_library target)
  grelm_harden_objects(${target})
  target_link_options(${target} PRIVATE
    -nostartfiles
    -Wl,--no-undefined
    -Wl,-z,relro,-z,now
    -Wl,-z,noexecstack
    -Wl,--as-needed)
  # Fail the link if any input object lacks a branch-protection mark.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    target_link_options(${target} PRIVATE -Wl,-z,cet-report=error)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    # force-bti warns about each input without the BTI mark.
    target_link_options(${target} PRIVATE -Wl,-z,force-bti -Wl,--fatal-warnings)
  endif()
endfunction()

# A program: position-independent, immediately bound, read-only
# relocations and a stack that cannot run code.
function(grelm_harden_program target)
  grelm_harden_objects(${target})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_options(${target} PRIVATE -pie -Wl,-z,relro,-z,now -Wl,-z,noexecstack)
endfunction()

# The flags for a web server module, which the server's own build tools
# compile (nginx's configure, apxs's flags), so they go as strings: the
# library's hardening, and no start files for the reason given above (a
# module has no constructors either). The link fails where an input lacks
# a branch-protection mark.
function(grelm_module_hardening_flags cflags_out ldflags_out)
  grelm_branch_protection_flag(branch)
  set(cflags "${CMAKE_C_FLAGS} -fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 ${branch}")
  set(ldflags "${CMAKE_SHARED_LINKER_FLAGS} -nostartfiles -Wl,-z,relro,-z,now -Wl,-z,noexecstack")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    string(APPEND ldflags " -Wl,-z,cet-report=error")
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    string(APPEND ldflags " -Wl,-z,force-bti -Wl,--fatal-warnings")
  endif()
  set(${cflags_out} "${cflags}" PARENT_SCOPE)
  set(${ldflags_out} "${ldflags}" PARENT_SCOPE)
endfunction()
