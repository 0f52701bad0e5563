#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace media {

// `prefix`, 16 hex digits nobody can guess, `suffix`.
std::string unguessable_name(std::string_view prefix, std::string_view suffix);

// A new file beside `path`, named .NAME.<16 hex digits>.tmp, made there with
// O_EXCL | O_NOFOLLOW and so never through a link: anyone who can write to
// the folder could otherwise point a predictable name at a file of the
// user's and have it overwritten. Returns the descriptor and sets `made` to
// its name, or returns -1 with errno set.
int create_beside(const std::string& path, std::string& made);

// Gives the new file `fd` the permissions of the file at `path`, if one is
// there: the whole new file that takes its place keeps a private file private.
void take_permissions(int fd, const std::string& path);

// Whether `entry`, a name in a folder, is one create_beside makes for a file
// named `name` there: .NAME.<16 hex digits>.tmp.
bool temporary_for(std::string_view entry, std::string_view name);

// Removes the temporaries create_beside made for `path` that are still
// beside it (a run killed while writing leaves one), except `keep`.
void clear_temporaries(const std::string& path, const std::string& keep = {});

// Puts the file written as `temporary` (beside `path`) in the place of `path`,
// exchanging names with a file already there: 0, or the errno of the failure
// (the temporary is then still there).
int put_in_place(const std::string& temporary, const std::string& path);

// Writes a file whole or not at all, never through a link somebody left in
// the folder. write_whole writes under a new temporary name beside it that
// nobody can guess (created with O_EXCL | O_NOFOLLOW), then renames it into
// place; `write_into` puts the bytes into the open file and returns 0 or the
// errno of its failure. write_file_whole writes its bytes into a file with no
// name in the folder (O_TMPFILE) and links it into place once whole, or,
// where the system does not allow that, writes as write_whole does. An
// existing file's place is taken by exchanging names. Returns false (and
// leaves no file) when the file cannot be written, with the system's reason
// in `error` if given.
bool write_whole(const std::string& path, const std::function<int(std::FILE*)>& write_into,
                 std::string* error = nullptr);
bool write_file_whole(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      std::string* error = nullptr);
bool write_file_whole(const std::string& path, std::string_view bytes,
                      std::string* error = nullptr);

// A name for new files that replaces none: `stem` itself, or `stem`-2,
// `stem`-3 ..., the first with no file (nor a link) at `stem` + each of
// `endings`. Empty when none is free.
std::string free_name(const std::string& stem, std::initializer_list<std::string_view> endings);

// The check made before a run writes into `dir`: a new file made there as
// write_whole makes them, then removed. 0, or the errno of the failure.
int probe_folder(const std::string& dir);

}  // namespace media
