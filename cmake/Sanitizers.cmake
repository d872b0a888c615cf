# What every test of this build runs with: nothing here, except in the
# sanitizer build below.
set(TALMERIN_TEST_ENVIRONMENT "")

if(TALMERIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # FreeTDS's driver encrypts the login with GnuTLS, whose thread-local state
  # lives in the dynamic TLS of a library loaded at run time. clang 14's leak
  # check misreads the bounds it records for such blocks through its
  # __tls_get_addr interceptor and fails at exit ("Tracer caught signal
  # 11"), in the test programs and in the tool and query tool they start
  # (which inherit the setting). Without the interceptor the block is an
  # ordinary heap block to the checker.
  set(TALMERIN_TEST_ENVIRONMENT ASAN_OPTIONS=intercept_tls_get_addr=0)
endif()
