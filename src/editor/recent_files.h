#pragma once

#include <string>
#include <vector>

namespace waygrid {

// The last paths opened or saved, newest first, kept between runs in
// $XDG_CONFIG_HOME/waygrid/recent (falling back to ~/.config/waygrid/recent), one path a line.
struct RecentFiles {
    static constexpr size_t kMaxEntries = 8;
    std::vector<std::string> paths;
};

// The file the list lives in, or empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string recentFilesLocation();

// Reads the list from `location`, dropping paths that no longer exist. A missing or
// unreadable file gives an empty list.
RecentFiles loadRecentFiles(const std::string& location);
// Writes the list (creating the folder); false when it cannot be written.
bool saveRecentFiles(const RecentFiles& recent, const std::string& location);
// Moves `path` to the front (adding it when new) and keeps at most kMaxEntries.
void noteRecentFile(RecentFiles& recent, const std::string& path);
// Drops the paths that no longer exist.
void pruneRecentFiles(RecentFiles& recent);

}  // namespace waygrid
