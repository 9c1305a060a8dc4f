// One binary for every x86-64 CPU: a function marked OSTREL_AVX2_CLONES is compiled twice,
// for AVX2 and for the baseline, and the loader picks the one the user's CPU can run. The
// thread checker's runtime cannot run that picking code (it runs before the checker is
// set up), so its builds keep the baseline version only; the results are the same.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define OSTREL_THREAD_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OSTREL_THREAD_CHECKED 1
#endif
#endif

#if defined(OSTREL_THREAD_CHECKED)
#define OSTREL_AVX2_CLONES
#else
#define OSTREL_AVX2_CLONES __attribute__ ((target_clones ("avx2", "default")))
#endif
