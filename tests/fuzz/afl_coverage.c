/* Feeds GCC's coverage hooks (-fsanitize-coverage=trace-pc,trace-cmp) into AFL++'s
 * shared-memory map. AFL++'s own compiler plugin does not load into every GCC, but
 * GCC's hooks and AFL++'s runtime (which maps the shared memory and runs the fork
 * server) are enough. Built without coverage or sanitizers: it runs at every block. */
#include <stdint.h>

extern uint8_t* __afl_area_ptr;
extern uint32_t __afl_map_size;

#define HOOK __attribute__((no_sanitize("address", "undefined"), used))

static __thread uintptr_t previous;

HOOK static inline uint32_t Slot(uintptr_t key) {
  uint64_t mixed = (uint64_t)key * 0x9E3779B97F4A7C15ull;
  return (uint32_t)(mixed >> 32) % __afl_map_size;
}

/* An edge: this block after the previous one. */
HOOK void __sanitizer_cov_trace_pc(void) {
  uintptr_t pc = (uintptr_t)__builtin_return_address(0);
  __afl_area_ptr[Slot(pc ^ previous)]++;
  previous = pc >> 1;
}

/* A comparison counts as one more place for every equal low byte of its operands, so
 * inputs that come closer to a magic value are kept. */
HOOK static void Compare(uintptr_t pc, uint64_t a, uint64_t b, unsigned bytes) {
  uint64_t differ = a ^ b;
  unsigned same = 0;
  while (same < bytes && ((differ >> (8 * same)) & 0xFF) == 0) ++same;
  __afl_area_ptr[Slot(pc * 16 + same)]++;
}

#define CALLER ((uintptr_t)__builtin_return_address(0))

HOOK void __sanitizer_cov_trace_cmp1(uint8_t a, uint8_t b) { Compare(CALLER, a, b, 1); }
HOOK void __sanitizer_cov_trace_cmp2(uint16_t a, uint16_t b) { Compare(CALLER, a, b, 2); }
HOOK void __sanitizer_cov_trace_cmp4(uint32_t a, uint32_t b) { Compare(CALLER, a, b, 4); }
HOOK void __sanitizer_cov_trace_cmp8(uint64_t a, uint64_t b) { Compare(CALLER, a, b, 8); }
HOOK void __sanitizer_cov_trace_const_cmp1(uint8_t a, uint8_t b) { Compare(CALLER, a, b, 1); }
HOOK void __sanitizer_cov_trace_const_cmp2(uint16_t a, uint16_t b) { Compare(CALLER, a, b, 2); }
HOOK void __sanitizer_cov_trace_const_cmp4(uint32_t a, uint32_t b) { Compare(CALLER, a, b, 4); }
HOOK void __sanitizer_cov_trace_const_cmp8(uint64_t a, uint64_t b) { Compare(CALLER, a, b, 8); }
HOOK void __sanitizer_cov_trace_cmpf(float a, float b) { Compare(CALLER, a == b, 1, 1); }
HOOK void __sanitizer_cov_trace_cmpd(double a, double b) { Compare(CALLER, a == b, 1, 1); }

/* cases[0] is the number of cases, cases[1] the operand width in bits. */
HOOK void __sanitizer_cov_trace_switch(uint64_t value, uint64_t* cases) {
  for (uint64_t i = 0; i < cases[0]; ++i) {
    Compare(CALLER + i, value, cases[2 + i], (unsigned)(cases[1] / 8));
  }
}
