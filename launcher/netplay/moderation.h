// The moderation list: other lobby players the user ignores (chat hidden) or
// blocks (hidden everywhere; their ids go to the server so matchmaking does
// not pair them). Keyed by the server's opaque account id; the stored name is
// only a label for people reading the file.
//
// The list lives in module-level state for the whole process and mirrors the
// file moderation.ini beside the executable: every change rewrites the whole
// file at once (atomically), there is no deferred write.
//
// File format (plain text, '\n' line ends when written): a fixed comment
// header, then, when any exist, an empty line, "[ignored]" and one
// "<id> = <label>" line per ignored entry, then likewise "[blocked]". The
// file is outside input: it is read line by line with bounded lines and a
// bounded table; malformed lines are dropped, never fatal.
#pragma once
#include <cstddef>

// One remembered player.
struct ModerationEntry {
  char id[40];     // the server's account id, compared byte for byte
  char label[64];  // the player's name when the entry was made or last changed
  int kind;        // kModerationIgnored or kModerationBlocked
};

constexpr int kModerationNone = 0;
constexpr int kModerationIgnored = 1;
constexpr int kModerationBlocked = 2;

constexpr int kModerationMaxEntries = 512;
constexpr size_t kModerationIdMax = sizeof(ModerationEntry::id) - 1;        // 39
constexpr size_t kModerationLabelMax = sizeof(ModerationEntry::label) - 1;  // 63
// A line is read in at most this many characters; the rest of a longer line
// is dropped (never read as a line of its own).
constexpr size_t kModerationLineMax = 511;
constexpr const char* kModerationFileName = "moderation.ini";
// A full list written by moderation_save is some 60 KiB; a larger file is
// refused with a message rather than read to its end.
constexpr size_t kModerationMaxFileBytes = 1u << 20;

// Empties the list, marks it loaded, builds "<folder>/moderation.ini" ("."
// for a null or empty folder) and reads the file when it can be opened. A
// missing or unreadable file leaves the list empty; the first change then
// creates it. A folder too long for the path leaves the list empty and
// unsaveable.
void moderation_load(const char* folder);

// Writes the whole file atomically. 0 on success; -1 when the list was never
// loaded or the file cannot be written (the table keeps its entries).
int moderation_save();

// Kind of the entry with this id: 0 for a null or empty id or no entry.
int moderation_kind(const char* id);
// 1 when an entry with this id exists.
int moderation_is_listed(const char* id);
// 1 when an entry with this id is blocked.
int moderation_is_blocked(const char* id);

// Adds, changes or removes an entry, then saves.
// - Existing id: kind 0 removes it (the last entry moves into the hole);
//   kind 1 or 2 sets the kind and, when the label is non-empty, the label.
// - New id: kind 0 does nothing; a full table does nothing; otherwise the
//   entry is appended (empty label when none is given).
// Ids that could not be written and read back unchanged are refused (null,
// empty, longer than 39 bytes, holding control characters, '=' or ';',
// starting with '#', ';' or '[', or with blanks at either end). Labels are
// cleaned: control characters become blanks, ends are trimmed, the text is
// cut to 63 bytes at a character boundary. Other kinds are ignored.
void moderation_set(const char* id, const char* label, int kind);

// Number of entries (0 to 512).
int moderation_count();

// Entry at index: 1, or 0 when the index is outside 0 to count - 1. Each
// output is filled only when given (texts also need a non-zero size), cut to
// its size at a character boundary.
int moderation_entry(int index, char* id_out, size_t id_size, char* label_out, size_t label_size,
                     int* kind_out);

// The ids of the blocked entries, in table order, joined by ';'. Returns the
// length of the whole list (no terminator counted), also when the buffer is
// missing or too small. The buffer (when given with a non-zero size) receives
// the leading whole ids that fit together with the terminator.
size_t moderation_blocked_ids(char* buffer, size_t size);

// Removes leading blanks and tabs and trailing blanks, tabs, carriage
// returns and line feeds in place. Returns the new length (0 for null).
size_t moderation_trim(char* text);

// Forgets the list and its path: the state of a fresh process (never
// loaded, so saves are refused until the next moderation_load).
void moderation_reset();
