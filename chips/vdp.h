// Video display processor (VDP): state record, ports, DMA, line events and
// the scan-line renderer.
//
// The whole chip is one plain record, VdpState, whose layout is part of the
// save-state formats (it is the first member of the machine block), plus a
// handful of process-wide settings kept outside it: the DMA stall owed to the
// 68000, the sprite-limit switch, the extension palette, the line hook and
// the output geometry for widened lines.
//
// Ports: the 68000 bus hands every data-port, control-port and HV-counter
// access to the vdp_ port functions. DMA is carried out at once inside the
// control-port write (or, for a fill, inside the following data write); what
// a 68000-to-VDP transfer would have cost the CPU is added to the pending
// stall, which the bus collects with vdp_dma_stall_take() after each write.
//
// Rendering: vdp_render_line() composes one line into an "index line", one
// byte per output pixel (0-63 CRAM colour, 64-127 shadowed, 128-191
// highlighted, 192 opaque black, 193-255 extension colours); the colour table
// in chips/palette.h turns it into 0xAARRGGBB pixels.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "VdpState is stored little-endian by plain copies");

// DMA source reader: returns the 16-bit word at a 68000 byte address.
typedef uint16_t (*VdpDmaReadFn)(void* user, uint32_t address);
// Called after every CRAM store with the colour index (0-63) and the stored
// (masked) value.
typedef void (*VdpCramWriteFn)(void* user, uint32_t index, uint16_t value);

struct VdpState {
    uint8_t vram[65536];      // word at even a: vram[a] high byte, vram[a+1] low byte
    uint16_t cram[64];        // 9-bit colours: R bits 1-3, G 5-7, B 9-11 (masked 0x0EEE)
    uint16_t vsram[40];       // vertical scroll words (masked 0x03FF)
    uint8_t reg[24];          // registers 0-23
    uint8_t pending;          // 1 between the two words of a command
    uint8_t code;             // CD0-CD5 in bits 0-5
    uint16_t address;         // current access address
    uint8_t reserved0;        // 0
    uint8_t vblank;           // 1 from the VINT line until line 0
    uint8_t hblank;           // toggled by every status read
    uint8_t dma_busy;         // 1 while a 68000-to-VDP transfer runs
    uint8_t sprite_overflow;  // set by the renderer
    uint8_t sprite_collision; // set by the renderer
    uint8_t vint_pending;     // set at the VINT line, cleared by a status read
    uint8_t reserved1;        // 0
    uint16_t hint_counter;    // horizontal-interrupt counter
    uint16_t line;            // current scan line (set by the line event)
    uint8_t fill_pending;     // 1 when a fill waits for its data word
    uint8_t reserved2[7];     // 0
    // Host-only words: meaningful only in memory; stored forms carry them
    // zeroed and every loader re-installs the live ones.
    VdpDmaReadFn dma_read;
    void* dma_user;
    VdpCramWriteFn cram_write;
    void* cram_user;
};

static_assert(sizeof(void*) == 8, "VdpState layout assumes 64-bit host pointers");
static_assert(sizeof(VdpState) == 65824);
static_assert(offsetof(VdpState, vram) == 0);
static_assert(offsetof(VdpState, cram) == 65536);
static_assert(offsetof(VdpState, vsram) == 65664);
static_assert(offsetof(VdpState, reg) == 65744);
static_assert(offsetof(VdpState, pending) == 65768);
static_assert(offsetof(VdpState, code) == 65769);
static_assert(offsetof(VdpState, address) == 65770);
static_assert(offsetof(VdpState, reserved0) == 65772);
static_assert(offsetof(VdpState, vblank) == 65773);
static_assert(offsetof(VdpState, hblank) == 65774);
static_assert(offsetof(VdpState, dma_busy) == 65775);
static_assert(offsetof(VdpState, sprite_overflow) == 65776);
static_assert(offsetof(VdpState, sprite_collision) == 65777);
static_assert(offsetof(VdpState, vint_pending) == 65778);
static_assert(offsetof(VdpState, reserved1) == 65779);
static_assert(offsetof(VdpState, hint_counter) == 65780);
static_assert(offsetof(VdpState, line) == 65782);
static_assert(offsetof(VdpState, fill_pending) == 65784);
static_assert(offsetof(VdpState, reserved2) == 65785);
static_assert(offsetof(VdpState, dma_read) == 65792);
static_assert(offsetof(VdpState, dma_user) == 65800);
static_assert(offsetof(VdpState, cram_write) == 65808);
static_assert(offsetof(VdpState, cram_user) == 65816);

// ---- Constants -------------------------------------------------------------

constexpr size_t kVdpStateSize = sizeof(VdpState);  // 65,824
// Bytes of the record that hold chip state (everything before the host words).
constexpr size_t kVdpChipBytes = offsetof(VdpState, dma_read);  // 65,792
constexpr int kVdpLinesPerFrame = 262;
constexpr int kVdpCyclesPerLine = 488;   // 68000 cycles per scan line
constexpr int kVdpMaxLineWidth = 512;    // widest index line the renderer writes
constexpr int kVdpExtColours = 63;       // extension palette entries (index 193-255)
constexpr uint8_t kVdpIndexShadow = 64;
constexpr uint8_t kVdpIndexHighlight = 128;
constexpr uint8_t kVdpIndexBlack = 192;
constexpr uint8_t kVdpIndexExtBase = 193;

// Line-event result bits.
constexpr int kVdpEventHint = 1;
constexpr int kVdpEventVint = 2;

// ---- Line hook ---------------------------------------------------------------

struct VdpLineInfo {
    int line;                  // line number passed to the renderer
    int width;                 // output width
    int origin;                // output position of screen x = 0 (left pad + extra columns)
    uint8_t* sprite_colour;    // per output position
    uint8_t* sprite_opaque;
    uint8_t* sprite_priority;
};

typedef void (*VdpLineHook)(void* user, VdpState* state, VdpLineInfo* info);

// ---- Ports (68000 bus) -----------------------------------------------------------

void vdp_write_control(VdpState* state, uint16_t word);  // $C00004-$C00007
void vdp_write_data(VdpState* state, uint16_t word);     // $C00000-$C00003
uint16_t vdp_read_data(VdpState* state);
uint16_t vdp_peek_data(const VdpState* state);
uint16_t vdp_read_status(VdpState* state);
uint16_t vdp_peek_status(const VdpState* state);
uint16_t vdp_read_hv(const VdpState* state);             // $C00008-$C0000F

// Pending 68000 cycles owed by DMA transfers; take() returns and clears it.
uint32_t vdp_dma_stall_take();
uint32_t vdp_dma_stall_get();
void vdp_dma_stall_set(uint32_t cycles);

// ---- State and settings --------------------------------------------------------

void vdp_init(VdpState* state);   // zero everything, register 15 = 2, stall 0
void vdp_reset(VdpState* state);  // clear latch/flags/counters; memories and registers stay

int vdp_set_no_sprite_limit(int off);  // returns the stored 0/1
int vdp_no_sprite_limit();

// Extension colours for index-line values 193-255. Returns 0 (no change)
// when count > 63.
int vdp_set_ext_palette(const uint32_t* colours, unsigned count);
// The 63 colours when the extension palette is active, else null.
const uint32_t* vdp_ext_palette();
// A null hook also clears and deactivates the extension palette.
void vdp_set_line_hook(VdpLineHook hook, void* user);

// ---- Queries ------------------------------------------------------------------------

int vdp_screen_width(const VdpState* state);   // 320 or 256
int vdp_active_lines(const VdpState* state);   // 240 or 224
int vdp_is_interlace2(const VdpState* state);  // 1 in interlace mode 2
int vdp_screen_height(const VdpState* state);  // active lines, doubled in interlace mode 2
int vdp_output_width(const VdpState* state);   // width of every rendered line

// ---- Output geometry (host video set-up) ------------------------------------------

void vdp_set_ws_columns(int columns);  // extra columns per side (limited by readers)
void vdp_set_min_width(int width);     // stored limited to 0..512
void vdp_set_ws_pad_black(int on);     // pad is index 192 instead of the backdrop
void vdp_set_ws_bg_diag(int value);    // plane B wrap diagnostic

// ---- Line events and renderer ------------------------------------------------------

// Start-of-line bookkeeping for line 0-261; returns kVdpEventHint/kVdpEventVint bits.
int vdp_line_event(VdpState* state, int line);
// Renders one line into out (at least 512 bytes); returns vdp_output_width().
// In interlace mode 2 lines are numbered 0..2*active-1.
int vdp_render_line(VdpState* state, int line, uint8_t* out);
// The same line, also mapped through the colour table into pixels (as wide
// as out) while it is composed, so the index line is not walked a second
// time; the extension colours, when active, are copied into the table first.
// pixels equal palette_map_line of out, bit for bit.
int vdp_render_line_rgb(VdpState* state, int line, uint8_t* out, uint32_t* pixels);
// Name of this renderer implementation (benchmark line).
const char* vdp_plane_impl_name();

// ---- Save, load and snapshot ------------------------------------------------------

// Stored form of the record: kVdpStateSize bytes with the four host words
// zeroed. Returns the bytes written, the size needed when buf is null, 0 when
// cap is too small.
size_t vdp_save(const VdpState* state, uint8_t* buf, size_t cap);
// Checks a stored record without touching any state: exact length, flags
// 0/1, code within 6 bits, CRAM/VSRAM words within their masks, reserved
// bytes zero. Returns 1 when acceptable; on failure writes a short reason
// into why (may be null).
int vdp_state_check(const uint8_t* buf, size_t len, const char** why);
// Replaces the live record by a stored one after vdp_state_check; the live
// host words (reader, callback and their user pointers) are kept and the
// CRAM callback is called for all 64 colours so dependent tables follow.
// A refused load logs one "[VDP]" line and changes nothing. Returns 1 / 0.
int vdp_load(VdpState* state, const uint8_t* buf, size_t len);
// Copies the live record into dst with the host words zeroed (the in-memory
// snapshot form; identical bytes to vdp_save).
void vdp_snapshot(const VdpState* state, VdpState* dst);
