/*
 * Keeps a short, newest-first list of paths and carries it between runs in a text file. Loading
 * filters what the file holds, noting and pruning change only the list in memory, and saving
 * replaces the file by way of a temporary one. A change therefore reaches the disk only when the
 * caller saves afterwards.
 */
#include "editor/recent_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace waygrid {

std::string recentFilesLocation() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A variable that is set but empty counts as unset.
    if (config && *config) return std::string(config) + "/waygrid/recent";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/waygrid/recent";
    return {};
}

static bool exists(const std::string& path) {
    std::error_code error;
    // With the error code overload a failed check reads as false instead of throwing.
    return std::filesystem::is_regular_file(path, error);
}

RecentFiles loadRecentFiles(const std::string& location) {
    RecentFiles recent;
    if (location.empty()) return recent;
    std::ifstream in(location);
    std::string line;
    // Skipped lines do not count towards the limit, so later lines can still fill the list.
    while (recent.paths.size() < RecentFiles::kMaxEntries && std::getline(in, line)) {
        if (line.empty() || !exists(line)) continue;
        // The first of two equal lines stays, since it is the newer entry.
        if (std::find(recent.paths.begin(), recent.paths.end(), line) != recent.paths.end()) continue;
        recent.paths.push_back(line);
    }
    return recent;
}

bool saveRecentFiles(const RecentFiles& recent, const std::string& location) {
    if (location.empty()) return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(location).parent_path(), error);
    std::string temporary = location + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out) return false;
        for (const std::string& path : recent.paths) out << path << '\n';
        // Flushing brings out buffered write errors while the old list is still untouched.
        out.flush();
        if (!out) return false;
    }
    // The stream is closed by now, and only a completely written file takes the old one's place.
    std::filesystem::rename(temporary, location, error);
    return !error;
}

void noteRecentFile(RecentFiles& recent, const std::string& path) {
    // A path with a line break could not be read back as one entry.
    if (path.empty() || path.find('\n') != std::string::npos) return;
    auto found = std::find(recent.paths.begin(), recent.paths.end(), path);
    if (found != recent.paths.end()) recent.paths.erase(found);
    recent.paths.insert(recent.paths.begin(), path);
    if (recent.paths.size() > RecentFiles::kMaxEntries) recent.paths.resize(RecentFiles::kMaxEntries);
}

void pruneRecentFiles(RecentFiles& recent) {
    std::erase_if(recent.paths, [](const std::string& path) { return !exists(path); });
}

}  // namespace waygrid
