# The zel program allocates with tcmalloc (Debian's gperftools, the minimal library without the
# profilers). A network host's worker has threads, and once a process has threads glibc's malloc
# takes an arena lock whenever a thread's small cache runs dry; a closing makes thousands of small
# allocations, and a closing over HTTP took 18 % longer than the same closing in-process, against
# 5 % with tcmalloc. tcmalloc serves small allocations from per-thread caches without locks. The shared
# library leaves the allocator to the host that loads it; the sanitizers bring their own.
option(ZEL_TCMALLOC "Link the zel program with tcmalloc" ON)
if(ZEL_TCMALLOC AND NOT ZEL_SANITIZE)
  find_library(ZEL_TCMALLOC_LIBRARY NAMES tcmalloc_minimal REQUIRED)
  # Nothing calls tcmalloc by name: a linker that drops unused libraries would drop it.
  set(CMAKE_LINK_LIBRARY_USING_zel_keep "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>"
      "LINKER:--pop-state")
  set(CMAKE_LINK_LIBRARY_USING_zel_keep_SUPPORTED TRUE)
  target_link_libraries(zel PRIVATE "$<LINK_LIBRARY:zel_keep,${ZEL_TCMALLOC_LIBRARY}>")
endif()
