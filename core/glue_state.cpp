// Save-state sections of the execution core. Save and load of the sched
// record share one field list so the two cannot drift apart.
#include "core/glue_state.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "common/hash.h"
#include "core/fiber.h"
#include "core/game_spec.h"
#include "core/glue.h"
#include "core/glue_sched.h"
#include "core/interp_floor.h"
#include "core/m68k_state.h"

// Execution state leaves and enters the program here in three forms: a fixed-size record of
// scheduler variables, an exec section holding the dispatch chain's head and the game fiber's
// snapshot, and a short CPU header in a file. The section savers return the size needed when given
// no buffer, and 0 on failure. A portable state carries no fiber image: glue_rb_portable_ready
// tells when one may be taken, and glue_rb_exec_reset_portable restarts the fiber in place of
// loading a snapshot.
static_assert(std::endian::native == std::endian::little, "the sections are stored as little-endian images");

namespace {

// Reserved fields: 0 in every state this program writes, carried from a
// load to the next save.
uint8_t g_reserved32 = 0;
uint8_t g_reserved33 = 0;
// Unlike the other three, this one is zeroed at the end of every tick, so a loaded value survives
// only until then.
uint32_t g_reserved40 = 0;
uint32_t g_reserved56 = 0;

// One field list for both directions: f(record field, live variable).
template <class F>
void sched_fields(GlueSchedRecord& r, F&& f) {
  // A variable missing from this list is neither saved nor restored. Only unwind_selector and
  // floor_active are handled outside it, by the two callers.
  GlueSched& s = g_sched;
  f(r.glue_frame, glue_frame);
  f(r.frame_cycles, frame_cycles);
  f(r.vblank_deadline, vblank_deadline);
  f(r.tick_cycles, tick_cycles);
  f(r.m68k_clock_base, m68k_clock_base);
  f(r.bus_cost, s.bus_cost);
  f(r.ws_column_count, s.ws_column_count);
  f(r.reserved32, g_reserved32);
  f(r.reserved33, g_reserved33);
  f(r.frame_end_done, s.frame_end_done);
  f(r.reserved40, g_reserved40);
  f(r.unwind_normal, unwind_normal);
  f(r.unwind_service, unwind_service);
  f(r.reserved56, g_reserved56);
  f(r.in_service, s.in_service);
  f(r.fiber_alive, s.fiber_alive);
  f(r.restart_pc, s.restart_pc);
  f(r.yield_reason, s.yield_reason);
  f(r.divisor_remainder, s.divisor_remainder);
  f(r.cycle_divisor, s.cycle_divisor);
  f(r.slice_stall, s.slice_stall);
  f(r.in_deferred_service, s.in_deferred_service);
  f(r.slice_budget, s.slice_budget);
  f(r.in_wait, s.in_wait);
  f(r.owed_cycles, s.owed_cycles);
  f(r.owed_level, s.owed_level);
  f(r.budget_mark, s.budget_mark);
  f(r.in_slice, s.in_slice);
  f(r.slice_cycles, s.slice_cycles);
  f(r.vblank_pending, s.vblank_pending);
  f(r.deferred_level, s.deferred_level);
  f(r.boundary_armed, s.boundary_armed);
  f(r.boundary_reached, s.boundary_reached);
  f(r.spin_addr, s.spin_addr);
  f(r.spin_count, s.spin_count);
  f(r.poll_addr, s.poll_addr);
  f(r.poll_count, s.poll_count);
  f(r.bus_since_yield, s.bus_since_yield);
  f(r.pending_unwind, pending_unwind);
  f(r.resume_entry, s.resume_entry);
}

bool is_flag(uint32_t v) { return v <= 1; }
bool is_flag(int32_t v) { return v == 0 || v == 1; }

// Why a stored record is not one this program could have written; null when
// it is acceptable.
const char* sched_record_problem(const GlueSchedRecord& r) {
  // Flags are tested strictly because the scheduler branches on them: a wrong in_wait, for
  // example, would keep the game from getting slices.
  if (!is_flag(r.frame_end_done) || !is_flag(r.unwind_selector) || !is_flag(r.in_service) ||
      !is_flag(r.fiber_alive) || !is_flag(r.in_deferred_service) || !is_flag(r.in_wait) ||
      !is_flag(r.in_slice) || !is_flag(r.vblank_pending) || !is_flag(r.boundary_armed) ||
      !is_flag(r.boundary_reached) || !is_flag(r.floor_active) || !is_flag(r.resume_entry))
    return "a flag is neither 0 nor 1";
  // The level goes straight into the sr mask and the choice of handler, so a number that is no
  // real interrupt level must not get in.
  if (r.deferred_level != 0 && r.deferred_level != 4 && r.deferred_level != 6)
    return "deferred interrupt level is not 0, 4 or 6";
  return nullptr;
}

// Copied with memcpy because fields in a section need not be aligned; the byte order is the
// host's, which the assertion above fixes.
void put64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint64_t get64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
uint32_t get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint64_t fnv_u32(uint64_t h, uint32_t v) {
  uint8_t b[4];
  put32(b, v);
  return fnv1a64_update(h, b, 4);
}

// A frame pointer in a stored chain must point into the game fiber's stack,
// where every dispatch frame of translated code lives.
bool head_in_game_stack(uint64_t head) {
  void* low = nullptr;
  void* high = nullptr;
  // Without a fiber or its bounds the answer is no, so the section is refused.
  if (!g_sched.game_fiber || fiber_stack_bounds(g_sched.game_fiber, &low, &high) != 0) return false;
  return head >= uint64_t(uintptr_t(low)) && head + sizeof(DispatchFrame) <= uint64_t(uintptr_t(high));
}

}  // namespace

// ---- sched --------------------------------------------------------------------

size_t glue_rb_sched_save(uint8_t* buffer, size_t capacity) {
  if (!buffer) return kSchedRecordBytes;
  if (capacity < kSchedRecordBytes) return 0;
  GlueSchedRecord r{};
  // Each variable is converted to its record field's type, so the stored layout does not depend on
  // the live types.
  sched_fields(r, [](auto& field, auto& var) { field = static_cast<std::remove_reference_t<decltype(field)>>(var); });
  // The target is a pointer, whose value means nothing in another run, so only which of the two
  // flags it names is stored.
  r.unwind_selector = unwind_target == &unwind_service ? 1 : 0;
  r.floor_active = floor_active;
  std::memcpy(buffer, &r, kSchedRecordBytes);
  return kSchedRecordBytes;
}

int glue_rb_sched_load(const uint8_t* data, size_t length) {
  // The length must match exactly; a longer section is refused as well as a shorter one.
  if (!data || length != kSchedRecordBytes) {
    std::fprintf(stderr, "[LOAD] sched section: %zu bytes, expected %zu\n", data ? length : size_t(0),
                 kSchedRecordBytes);
    return 0;
  }
  GlueSchedRecord r;
  std::memcpy(&r, data, kSchedRecordBytes);
  // The check works on a local copy, so a refused section leaves every live variable as it was.
  if (const char* why = sched_record_problem(r)) {
    std::fprintf(stderr, "[LOAD] sched section refused: %s\n", why);
    return 0;
  }
  sched_fields(r, [](auto& field, auto& var) { var = static_cast<std::remove_reference_t<decltype(var)>>(field); });
  unwind_target = r.unwind_selector ? &unwind_service : &unwind_normal;
  floor_active = r.floor_active;
  return 1;
}

void glue_sched_reserved_clear_tick() { g_reserved40 = 0; }

// ---- exec ---------------------------------------------------------------------

size_t glue_rb_exec_save(uint8_t* buffer, size_t capacity) {
  DispatchFrame* head = current_dispatch_frame();
  Fiber* game = g_sched.game_fiber;
  // An upper limit, not the final size: the snapshot may turn out shorter, and the return value
  // below gives what was really written.
  const size_t bound = game ? fiber_snapshot_bound(game) : 0;
  if (!buffer) return bound + kExecHeaderBytes;
  if (capacity < bound + kExecHeaderBytes) return 0;
  size_t n = 0;
  if (bound) {
    n = fiber_snapshot_save(game, buffer + kExecHeaderBytes, capacity - kExecHeaderBytes);
    if (!n) {
      std::fprintf(stderr, "[SAVE] exec section: the game fiber's snapshot failed\n");
      return 0;
    }
  } else if (head) {
    // Frames live on the game fiber's stack; without its snapshot a head
    // pointer would dangle after a load.
    std::fprintf(stderr, "[SAVE] exec section: dispatch frames are active but the game fiber has no snapshot\n");
    return 0;
  }
  // The header is the chain head in 8 bytes, then the snapshot length in 4 at offset 8. The head
  // is a raw address, so it is only usable when the fiber's stack lies at the same place on
  // loading.
  put64(buffer, uint64_t(uintptr_t(head)));
  put32(buffer + 8, uint32_t(n));
  return n + kExecHeaderBytes;
}

int glue_rb_exec_load(const uint8_t* data, size_t length) {
  // Done before any check, so even a refused load forgets the waits. That costs at most a switch
  // into the fiber, which then records its bounds again.
  glue_forget_idle_wait();
  if (!data || length < kExecHeaderBytes) {
    std::fprintf(stderr, "[LOAD] exec section: %zu bytes, at least %zu expected\n", data ? length : size_t(0),
                 kExecHeaderBytes);
    return 0;
  }
  const uint64_t head = get64(data);
  const uint32_t n = get32(data + 8);
  // The stored length and the real one must agree before the snapshot is read, or the loader would
  // run past the data.
  if (length != size_t(n) + kExecHeaderBytes) {
    std::fprintf(stderr, "[LOAD] exec section: %zu bytes for a snapshot of %u\n", length, n);
    return 0;
  }
  // A state taken without a fiber snapshot is valid only with an empty chain; the present fiber is
  // left alone.
  if (n == 0) {
    if (head) {
      std::fprintf(stderr, "[LOAD] exec section: dispatch frames without a fiber snapshot\n");
      return 0;
    }
    set_dispatch_frame(nullptr);
    return 1;
  }
  if (!g_sched.game_fiber) {
    std::fprintf(stderr, "[LOAD] exec section: no game fiber to restore\n");
    return 0;
  }
  // Tested before the snapshot is loaded, because later walks of the chain will follow this
  // pointer.
  if (head && !head_in_game_stack(head)) {
    std::fprintf(stderr, "[LOAD] exec section: dispatch frame outside the game fiber's stack\n");
    return 0;
  }
  const int rc = fiber_snapshot_load(g_sched.game_fiber, data + kExecHeaderBytes, n);
  if (rc != kFiberSnapOk) {
    std::fprintf(stderr, "[LOAD] exec section: fiber snapshot refused (%d)\n", rc);
    return 0;
  }
  // Set last: the frames it points to exist only once the stack contents have been restored.
  set_dispatch_frame(reinterpret_cast<DispatchFrame*>(uintptr_t(head)));
  return 1;
}

// Mixes in only values that mean the same in any run. Frames contribute their tail state and
// 24-bit target, never their addresses, and the stack bytes stay out, so two runs can be compared.
// The order of the calls is part of the result.
uint64_t glue_rb_exec_digest(uint64_t seed) {
  uint64_t h = seed;
  h = fnv_u32(h, g_sched.yield_reason);
  h = fnv_u32(h, g_sched.fiber_alive);
  h = fnv_u32(h, g_sched.restart_pc);
  for_each_dispatch_frame(
      [](int32_t tail_pending, uint32_t tail_target, void* user) {
        uint64_t* hp = static_cast<uint64_t*>(user);
        *hp = fnv_u32(*hp, uint32_t(tail_pending));
        *hp = fnv_u32(*hp, tail_target & 0xFFFFFF);
      },
      &h);
  return h;
}

// ---- legacy CPU header ----------------------------------------------------------

int glue_save_cpu_header(FILE* file) {
  if (!file) return 0;
  uint8_t b[kCpuHeaderBytes];
  // The register image must fit in the first 76 bytes. The rest follows without gaps: the frame
  // number at 76, 8 bytes long, frame_cycles at 84, the deadline at 88 and the pending flag in the
  // byte at 92.
  std::memcpy(b, &g_cpu, sizeof(M68kState));
  put64(b + 76, glue_frame);
  put32(b + 84, frame_cycles);
  put32(b + 88, vblank_deadline);
  b[92] = g_sched.vblank_pending ? 1 : 0;
  return std::fwrite(b, 1, sizeof b, file) == sizeof b ? 1 : 0;
}

int glue_load_cpu_header(FILE* file) {
  if (!file) return 0;
  uint8_t b[kCpuHeaderBytes];
  // The whole header is read before anything is assigned, so a short file changes nothing.
  if (std::fread(b, 1, sizeof b, file) != sizeof b) return 0;
  std::memcpy(&g_cpu, b, sizeof(M68kState));
  glue_frame = get64(b + 76);
  frame_cycles = get32(b + 84);
  vblank_deadline = get32(b + 88);
  // Any nonzero byte counts as pending, which keeps the live flag at 0 or 1 as the sched loader
  // demands.
  g_sched.vblank_pending = b[92] ? 1 : 0;
  return 1;
}

// ---- portable states ------------------------------------------------------------

int glue_rb_portable_ready() {
  const GameSpec* spec = game_spec();
  if (!g_sched.game_fiber || !g_sched.fiber_alive || g_sched.in_service) return 0;
  // Active dispatch frames live on the fiber's native stack, which a portable state does not
  // carry, so they could not be rebuilt.
  if (current_dispatch_frame()) return 0;
  // The game must supply both hooks: one to say that this moment is suitable, the other to resume
  // from it.
  if (!spec->can_save || !spec->state_resume) return 0;
  return spec->can_save() ? 1 : 0;
}

int glue_rb_exec_reset_portable() {
  GlueSched& s = g_sched;
  if (!s.thread_fiber || !s.game_fiber || !game_spec()->state_resume) return 0;
  // A fiber cannot be reset while it is the one running, since its own stack would be rebuilt
  // beneath it. Calling from anywhere but the scheduler is a programming error and ends the
  // process.
  if (fiber_current() != s.thread_fiber) {
    std::fprintf(stderr, "glue: glue_rb_exec_reset_portable called off the scheduler fiber\n");
    std::fflush(stderr);
    std::abort();
  }
  glue_forget_idle_wait();
  if (fiber_reset(s.game_fiber, glue_game_fiber_entry, nullptr) != 0) {
    std::fprintf(stderr, "glue: game fiber reset failed\n");
    return 0;
  }
  // Changed only after the reset has succeeded; a failed one returns above with these fields
  // untouched.
  s.resume_entry = 1;
  s.restart_pc = 0;
  // The old origin belongs to the discarded run. While it is null, glue_stack_guard does nothing.
  s.stack_origin = nullptr;
  s.stack_max_used = 0;
  // The old chain pointed into the stack contents just thrown away.
  set_dispatch_frame(nullptr);
  return 1;
}

int glue_game_stack_bounds(void** low, void** high) {
  // -1 means there is no game fiber; otherwise the result of fiber_stack_bounds is passed on,
  // where 0 is success.
  if (!g_sched.game_fiber) return -1;
  return fiber_stack_bounds(g_sched.game_fiber, low, high);
}
