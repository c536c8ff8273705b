# Warning and sanitizer flags shared by every target of the project.
add_library(qm_flags INTERFACE)
target_compile_options(qm_flags INTERFACE
  -Wall -Wextra -Wshadow -Wno-unused-parameter -Wformat=2 -Wundef
  $<$<BOOL:${QM_WERROR}>:-Werror>)
if(QM_SANITIZE)
  target_compile_options(qm_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(qm_flags INTERFACE -fsanitize=address,undefined)
endif()
if(QM_FUZZ)
  target_compile_options(qm_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(qm_flags INTERFACE -fsanitize=address,undefined)
endif()
