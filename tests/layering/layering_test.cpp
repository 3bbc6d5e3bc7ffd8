// The layers of the build, held against the graph drawn at the top of the root CMakeLists.txt:
// every drawn link is a real one and back, every link points down the drawing, no library calls
// a symbol that only a library not below it defines, and no published header shows a
// third-party library.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Graph {
  std::vector<std::string> order;                          // drawn: top first
  std::map<std::string, std::set<std::string>> links;      // target -> the targets it links
  std::map<std::string, std::set<std::string>> callsOnly;  // drawn: called, linked by the executable
};

// The table in the root CMakeLists.txt's opening comment: "#   NAME -> LINKED... (CALLED...)".
Graph drawnGraph() {
  Graph graph;
  std::ifstream in(fs::path(TONLARK_SOURCE_DIR) / "CMakeLists.txt");
  const std::regex row(R"(^#   (\w+)(?:\s+->\s+(.*))?\s*$)");
  for (std::string line; std::getline(in, line) && line.starts_with("#");) {
    std::smatch match;
    if (!std::regex_match(line, match, row)) continue;
    std::string name = match[1];
    graph.order.push_back(name);
    graph.links[name];
    std::istringstream targets(match[2]);
    for (std::string target; targets >> target;) {
      if (target.starts_with("(") && target.ends_with(")"))
        graph.callsOnly[name].insert(target.substr(1, target.size() - 2));
      else
        graph.links[name].insert(target);
    }
  }
  return graph;
}

struct Built {
  Graph graph;
  std::map<std::string, std::vector<std::string>> files;  // what nm reads for each target
};

// The file the build writes at configure time: "target NAME FILE..." and "link FROM TO".
Built builtGraph() {
  Built built;
  std::ifstream in(LINK_GRAPH_FILE);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind, name;
    words >> kind >> name;
    if (kind == "target") {
      built.graph.order.push_back(name);
      built.graph.links[name];
      for (std::string file; words >> file;) built.files[name].push_back(file);
    } else if (kind == "link") {
      std::string to;
      words >> to;
      built.graph.links[name].insert(to);
    }
  }
  return built;
}

std::string demangled(const std::string& symbol) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && name ? name.get() : symbol;
}

struct Symbols {
  std::set<std::string> defined;                 // global, not weak: the library is their one home
  std::map<std::string, std::string> undefined;  // symbol -> an object that calls it
};

// nm's portable output, one symbol a line: "ARCHIVE[OBJECT]: NAME TYPE ..." or "FILE: NAME TYPE ...".
Symbols readSymbols(const std::vector<std::string>& files) {
  Symbols symbols;
  for (const std::string& file : files) {
    std::string command = std::string(NM_PROGRAM) + " -P -A '" + file + "' 2>&1";
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    EXPECT_TRUE(pipe) << command;
    if (!pipe) continue;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) {
      std::string line(buffer);
      size_t colon = line.find(": ");
      if (colon == std::string::npos) continue;
      std::string object = fs::path(line.substr(0, colon)).filename().string();
      if (size_t bracket = object.find('['); bracket != std::string::npos)
        object = object.substr(bracket + 1, object.size() - bracket - 2);
      std::istringstream words(line.substr(colon + 2));
      std::string name, type;
      if (!(words >> name >> type) || type.size() != 1) continue;
      if (type == "U" || type == "w" || type == "v")
        symbols.undefined.emplace(name, object);
      else if (std::string("TDBRGSC").find(type) != std::string::npos)
        symbols.defined.insert(name);
    }
  }
  return symbols;
}

// Every target the drawing lets `from` reach: what it links or calls, and theirs.
std::set<std::string> below(const Graph& graph, const std::string& from) {
  std::set<std::string> reached;
  std::vector<std::string> pending{from};
  while (!pending.empty()) {
    std::string name = pending.back();
    pending.pop_back();
    for (const auto* edges : {&graph.links, &graph.callsOnly}) {
      auto found = edges->find(name);
      if (found == edges->end()) continue;
      for (const std::string& next : found->second)
        if (reached.insert(next).second) pending.push_back(next);
    }
  }
  return reached;
}

TEST(Layering, TheDrawnGraphIsTheBuildsLinkGraph) {
  Graph drawn = drawnGraph();
  Built built = builtGraph();
  ASSERT_FALSE(drawn.order.empty()) << "no graph drawn at the top of CMakeLists.txt";
  ASSERT_FALSE(built.graph.order.empty()) << "no link graph written at " << LINK_GRAPH_FILE;
  for (const auto& [name, links] : built.graph.links) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(drawn.links.contains(name)) << name << " is built but not drawn";
    for (const std::string& to : links)
      EXPECT_TRUE(drawn.links[name].contains(to)) << name << " links " << to << ", which the drawing does not show";
  }
  for (const auto& [name, links] : drawn.links) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(built.graph.links.contains(name)) << name << " is drawn but not built";
    for (const std::string& to : links)
      EXPECT_TRUE(built.graph.links[name].contains(to))
          << "the drawing shows " << name << " -> " << to << ", which the build does not link";
  }
}

TEST(Layering, EveryDrawnArrowPointsDown) {
  Graph drawn = drawnGraph();
  std::map<std::string, size_t> row;
  for (size_t i = 0; i < drawn.order.size(); ++i) row[drawn.order[i]] = i;
  for (const auto* edges : {&drawn.links, &drawn.callsOnly})
    for (const auto& [from, targets] : *edges)
      for (const std::string& to : targets) {
        EXPECT_TRUE(row.contains(to)) << from << " -> " << to << ": " << to << " has no row of its own";
        if (row.contains(to)) {
          EXPECT_GT(row[to], row[from]) << from << " -> " << to << " points up the drawing";
        }
      }
}

// A library's calls land in itself or below it: a symbol defined only above it (or beside it)
// is an upward edge, however the executable happens to link.
TEST(Layering, NoLibraryCallsALibraryThatIsNotBelowIt) {
  Graph drawn = drawnGraph();
  Built built = builtGraph();
  std::map<std::string, Symbols> symbols;
  std::map<std::string, std::set<std::string>> homes;  // symbol -> the libraries defining it
  for (const auto& [name, files] : built.files) {
    symbols[name] = readSymbols(files);
    for (const std::string& symbol : symbols[name].defined) homes[symbol].insert(name);
  }
  for (const auto& [caller, own] : symbols) {
    std::set<std::string> reachable = below(drawn, caller);
    std::map<std::string, std::vector<std::string>> upward;  // library called -> what calls it
    for (const auto& [symbol, object] : own.undefined) {
      auto home = homes.find(symbol);
      if (home == homes.end() || home->second.contains(caller)) continue;  // outside the product, or its own
      bool reached = false;
      for (const std::string& library : home->second) reached = reached || reachable.contains(library);
      if (!reached) upward[*home->second.begin()].push_back(demangled(symbol) + " (" + object + ")");
    }
    for (const auto& [callee, calls] : upward) {
      std::string list;
      for (const std::string& call : calls) list += "\n    " + call;
      ADD_FAILURE() << caller << " calls " << calls.size() << " symbol(s) defined in " << callee
                    << ", which is not below " << caller << " in the drawn graph:" << list;
    }
  }
}

// Headers published to the rest of the platform include the standard library, the system's
// POSIX headers named here, and our own headers; a third-party library stays in its driver's sources.
TEST(Layering, PublishedHeadersIncludeNoThirdPartyHeader) {
  const fs::path platform = fs::path(TONLARK_SOURCE_DIR) / "platform";
  const std::set<std::string> systemHeaders{"sys/stat.h", "sys/types.h", "unistd.h"};
  // Known and still to go; an entry that no longer holds fails too, so the list only shrinks.
  std::set<std::pair<std::string, std::string>> pending;
  std::vector<fs::path> includeDirs{platform / "include", platform / "host" / "include"};
  for (const fs::directory_entry& service : fs::directory_iterator(platform))
    if (fs::is_directory(service.path() / "include")) includeDirs.push_back(service.path() / "include");
  auto ours = [&](const std::string& header) {
    for (const fs::path& dir : includeDirs)
      if (fs::exists(dir / header)) return true;
    return false;
  };
  const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  for (const fs::path& dir : includeDirs)
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      std::string published = fs::relative(entry.path(), platform).string();
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, include)) continue;
        std::string header = match[2];
        bool standard = match[1] == "<" && header.find_first_of("./") == std::string::npos;
        if (standard || systemHeaders.contains(header) || ours(header) || pending.erase({published, header})) continue;
        ADD_FAILURE() << published << " includes " << header;
      }
    }
  for (const auto& [published, header] : pending)
    ADD_FAILURE() << published << " no longer includes " << header << ": strike it from the pending list";
}

}  // namespace
