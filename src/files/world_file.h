#pragma once

#include <string>

namespace waygrid {

struct World;

// Open (replace = true) and OpenGroup (replace = false) of the file at `path`. A file that
// cannot be read or is malformed is refused with a message box naming the file and what is
// wrong; the world then stays as it was. True when the file was loaded.
bool readWorld(World& world, const std::string& path, bool replace);
// Save: writes the whole world to `path` (through a temporary file renamed over it).
bool writeWorld(World& world, const std::string& path);

}  // namespace waygrid
