// The game as a player at a desktop meets it: `zubiru play` in a real 540 x 960 window on an X
// server of the test's own (Xvfb), driven by real X11 mouse events (xdotool), from a fresh data
// folder through the first two levels, a pause, a resize and a close; then the save files, the
// frame statistics and three screenshots taken from the X server are checked. On the map, a drag
// of the mouse scrolls the list to the stretch of the next setting.
//
// Every step waits on what the game reports in its event file (scene loads, panels, texts),
// never on a fixed sleep, so that a loaded machine only makes it slower.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/Headless.h"

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kScreenW = 1080, kScreenH = 1920;  // the game's screen, which the window letterboxes

/// Starts `argv` with `env` added to the environment, its output sent to `log` (or dropped). The
/// process is stopped when the test's own process ends, also when the test is killed.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log = "/dev/null") {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    for (const auto& e : env) envText.push_back(e);
    std::vector<char*> args, envs;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envText) envs.push_back(e.data());
    envs.push_back(nullptr);
    std::string logPath = log.string();
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
            close(out);
        }
        execvpe(args[0], args.data(), envs.data());
        _exit(127);
    }
    return pid;
}

bool OnPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((fs::path(dir) / tool).c_str(), X_OK) == 0) return true;
    return false;
}

/// Waits up to `seconds` for `done`, checking every 20 ms.
bool WaitFor(double seconds, const std::function<bool()>& done) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

/// An X server of the test's own on a free display number; stopped when the object goes.
/// Windows come and go while the test looks for the game's (SDL opens and closes helper windows
/// as it starts): a request about one that is gone gets an error, which Xlib's default handler
/// would answer by ending the test's process. The request's result then reads as nothing found.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

class XServer {
public:
    XServer() {
        XSetErrorHandler(IgnoreXError);
        for (int n = 90 + static_cast<int>(getpid() % 50); n < 400; ++n) {
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock") || fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
                continue;
            name_ = ":" + std::to_string(n);
            pid_ = Spawn({"Xvfb", name_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}, {});
            if (pid_ < 0) return;
            if (WaitFor(10, [&] { return (display_ = XOpenDisplay(name_.c_str())) != nullptr || Exited(); }) && display_)
                return;
            Stop();  // another server took the number first, or this one failed: try the next
        }
    }
    ~XServer() { Stop(); }
    Display* display() const { return display_; }
    const std::string& name() const { return name_; }

private:
    bool Exited() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        return false;
    }
    void Stop() {
        if (display_) XCloseDisplay(display_);
        display_ = nullptr;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    std::string name_;
    pid_t pid_ = -1;
    Display* display_ = nullptr;
};

/// The lines of the game's event file, read as it grows.
class EventFile {
public:
    explicit EventFile(fs::path path) : path_(std::move(path)) {}
    /// Waits up to `seconds` for an event (after those already matched) for which `match` holds.
    std::optional<json> Next(double seconds, const std::function<bool(const json&)>& match) {
        std::optional<json> found;
        WaitFor(seconds, [&] {
            Read();
            for (; next_ < events_.size(); ++next_)
                if (match(events_[next_])) {
                    found = events_[next_++];
                    return true;
                }
            return false;
        });
        return found;
    }
    const std::vector<json>& all() {
        Read();
        return events_;
    }

private:
    void Read() {
        std::ifstream in(path_);
        in.seekg(static_cast<std::streamoff>(offset_));
        std::string line;
        while (std::getline(in, line)) {
            if (in.eof()) break;  // a line still being written: read it next time
            offset_ += line.size() + 1;
            if (!line.empty()) events_.push_back(json::parse(line, nullptr, false));
        }
    }
    fs::path path_;
    size_t offset_ = 0;
    size_t next_ = 0;
    std::vector<json> events_;
};

auto Scene(const std::string& name) {
    return [name](const json& e) { return e.value("event", "") == "scene" && e.value("name", "") == name; };
}
auto Panel(const std::string& object, bool shown) {
    return [object, shown](const json& e) {
        return e.value("event", "") == "panel" && e.value("object", "") == object && e.value("shown", !shown) == shown;
    };
}
auto Anim(const std::string& state) {
    return [state](const json& e) { return e.value("event", "") == "anim" && e.value("state", "") == state; };
}
auto Text(const std::string& object) {
    return [object](const json& e) { return e.value("event", "") == "text" && e.value("object", "") == object; };
}

/// A pixel of a screenshot.
struct Rgb {
    int r = 0, g = 0, b = 0;
};

/// The game's window, driven through the X server as a player's mouse would.
class GameWindow {
public:
    GameWindow(const XServer& x, Window window) : x_(x), window_(window) {}

    /// Where screen pixel (sx, sy) of the game lies in the window now, through its letterbox.
    std::pair<int, int> At(double sx, double sy) const {
        XWindowAttributes a{};
        XGetWindowAttributes(x_.display(), window_, &a);
        double scale = std::min(a.width / double(kScreenW), a.height / double(kScreenH));
        double offX = (a.width - kScreenW * scale) / 2, offY = (a.height - kScreenH * scale) / 2;
        return {static_cast<int>(std::lround(offX + sx * scale)), static_cast<int>(std::lround(offY + sy * scale))};
    }
    /// Runs xdotool with `args`, moving within the game's window where asked.
    bool Xdo(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        pid_t pid = Spawn(args, {"DISPLAY=" + x_.name()});
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    bool MoveTo(double sx, double sy) const {
        auto [wx, wy] = At(sx, sy);
        return Xdo({"mousemove", "--window", std::to_string(window_), std::to_string(wx), std::to_string(wy)});
    }
    bool Click(double sx, double sy) const {
        return MoveTo(sx, sy) && Xdo({"click", "1"});
    }
    /// Presses at the first point, moves through the others with a short pause at each (the
    /// game reads a move per frame), and lets go at the last.
    bool Drag(const std::vector<std::pair<double, double>>& path, int pauseMs = 30) const {
        if (!MoveTo(path.front().first, path.front().second) || !Xdo({"mousedown", "1"})) return false;
        for (size_t i = 1; i < path.size(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            if (!MoveTo(path[i].first, path[i].second)) return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        return Xdo({"mouseup", "1"});
    }
    bool Resize(int width, int height) const {
        XResizeWindow(x_.display(), window_, width, height);
        XSync(x_.display(), False);
        return WaitFor(5, [&] {
            XWindowAttributes a{};
            XGetWindowAttributes(x_.display(), window_, &a);
            return a.width == width && a.height == height;
        });
    }
    /// Asks the window to close as a window manager's close button does.
    void Close() const {
        Display* d = x_.display();
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window_;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, window_, False, NoEventMask, &e);
        XSync(d, False);
    }
    /// The colour at the game's screen pixel (sx, sy), read from the X server.
    Rgb Pixel(double sx, double sy) const {
        auto [wx, wy] = At(sx, sy);
        XImage* image = XGetImage(x_.display(), window_, wx, wy, 1, 1, AllPlanes, ZPixmap);
        if (!image) return {-1, -1, -1};
        unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
    }
    /// The average colour of a box of the game's screen around (sx, sy), `half` pixels each way.
    Rgb Average(double sx, double sy, double half) const {
        long r = 0, g = 0, b = 0, n = 0;
        for (double y = sy - half; y <= sy + half; y += half / 3)
            for (double x = sx - half; x <= sx + half; x += half / 3) {
                Rgb p = Pixel(x, y);
                r += p.r, g += p.g, b += p.b, ++n;
            }
        return {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
    }

private:
    const XServer& x_;
    Window window_;
};

/// The top-level window titled "Zubiru" on the server, or 0.
Window FindGameWindow(Display* d) {
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes a{};
        if (XFetchName(d, children[i], &name) && name) {
            if (std::string(name) == "Zubiru" && XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

std::string Describe(Rgb c) {
    return "rgb(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Places on the game's screen (1080 x 1920 pixels). A level's world is 120 pixels a unit around
// the centre of the screen, y up.
struct Spot {
    double x, y;
};
constexpr Spot World(double x, double y) { return {540 + x * 120, 960 - y * 120}; }
constexpr Spot kBtnJogar{540, 1284};
constexpr Spot kFase1Stop{180, 424};
constexpr Spot kStock = World(-3.1, -7.1);   // the spare handle's stock, level 1
constexpr Spot kSlot = World(-0.38, 1);      // the left slot of level 1's middle lock
constexpr Spot kBtnTuto{540, 778};           // the tutorial panel's button
constexpr Spot kBtnProxima{838, 1650};       // the end panel's next level
constexpr Spot kBtnMenuFim{238, 1650};       // the end panel's level map
constexpr Spot kVerdeProxima{770, 1600};     // the green of the next-level button, beside its arrows
constexpr Spot kAzulMenuFim{165, 1600};      // the blue of the map button, beside its lines
constexpr Spot kBtnPause{970, 76};
constexpr Spot kBtnContinuar{540, 834};      // the pause panel's resume
// On the map scrolled to its end (30 levels): the ribbon where the sewer begins, left of the
// road, in the gap between the first two columns.
constexpr Spot kFaixaEsgoto{300, 835};
const std::string kPainelFim = "CanvasLevel/RefPainelFimDeJogo/PainelFimDeJogo";
const std::string kPainelPause = "CanvasLevel/RefPainelPause/PainelPause";

}  // namespace

TEST(PlayInWindow, FreshGameWinsTheFirstTwoLevelsWithTheMouseThroughPauseResizeAndClose) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool: the window is not tested here";
    XServer x;
    if (!x.display()) GTEST_SKIP() << "Xvfb did not start: the window is not tested here";

    zb::test::TempDir dir;
    const fs::path data = dir.path() / "dados", events = dir.path() / "events.jsonl", stats = dir.path() / "frames.json";
    std::ofstream(dir.path() / "settings.json") << "{}";
    pid_t game = Spawn({ZUBIRU_BINARY, "play", "--offline", "--data-dir", data.string(), "--settings",
                        (dir.path() / "settings.json").string(), "--events", events.string(), "--frame-stats", stats.string()},
                       {"DISPLAY=" + x.name(), "SDL_AUDIODRIVER=dummy"}, dir.path() / "game.log");
    ASSERT_GT(game, 0);
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reaper{game};

    EventFile ev(events);
    auto started = Clock::now();
    auto mark = [&](const char* step) {
        std::cout << "  " << std::chrono::duration<double>(Clock::now() - started).count() << " s: " << step << std::endl;
    };
    Window w = 0;
    ASSERT_TRUE(WaitFor(30, [&] { return (w = FindGameWindow(x.display())) != 0; })) << ReadAll(dir.path() / "game.log");
    GameWindow win(x, w);
    XWindowAttributes attributes{};
    XGetWindowAttributes(x.display(), w, &attributes);
    EXPECT_EQ(attributes.width, 540);
    EXPECT_EQ(attributes.height, 960);
    ASSERT_TRUE(ev.Next(30, Scene("Menu")));
    // The first present happens after the scene loads: wait until the menu's text is on screen.
    ASSERT_TRUE(WaitFor(20, [&] { Rgb c = win.Average(kBtnJogar.x, kBtnJogar.y - 60, 20); return c.g > c.r + 40 && c.g > c.b + 40; }))
        << "the menu's Play button never showed: " << Describe(win.Average(kBtnJogar.x, kBtnJogar.y - 60, 20)) << "\n"
        << ReadAll(dir.path() / "game.log");

    // Screenshot 1, the main menu: the green Play button, the sky above it.
    Rgb play = win.Average(kBtnJogar.x - 200, kBtnJogar.y, 20), sky = win.Average(540, 700, 20);
    EXPECT_GT(play.g, play.r + 40) << "Play is green: " << Describe(play);
    EXPECT_GT(sky.b, sky.r + 40) << "the sky is blue: " << Describe(sky);

    mark("menu shown");
    ASSERT_TRUE(win.Click(kBtnJogar.x, kBtnJogar.y));
    ASSERT_TRUE(ev.Next(20, Scene("MenuFases"))) << "Play opens the level map";
    ASSERT_TRUE(win.Click(kFase1Stop.x, kFase1Stop.y));
    ASSERT_TRUE(ev.Next(20, Scene("Fase1"))) << "the stop of level 1 opens it";

    // The tutorial: the spare handle dragged from the stock onto the lock's left slot and held
    // there a moment, then the lock swiped toward it; three messages closed.
    mark("level 1");
    ASSERT_TRUE(ev.Next(20, Anim("AnimaMaoTuto")));
    std::vector<std::pair<double, double>> drag;
    for (int i = 0; i <= 8; ++i)
        drag.emplace_back(kStock.x + (kSlot.x - kStock.x) * i / 8, kStock.y + (kSlot.y - kStock.y) * i / 8);
    for (int i = 0; i < 12; ++i) drag.emplace_back(kSlot.x, kSlot.y);
    // The drop needs the handle seen over the slot for a few frames: a drag made while the
    // level's first frames are still being drawn would reach the game in one lump. Nothing
    // reports those frames, so this one wait is on the clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_TRUE(win.Drag(drag, 40));
    mark("handle dragged");
    ASSERT_TRUE(ev.Next(20, Anim("AnimaMaoTuto2"))) << "the handle is placed: the swipe hint shows";
    Spot lock = World(0, 1);
    ASSERT_TRUE(win.Drag({{lock.x, lock.y}, {lock.x - 60, lock.y}, {lock.x - 120, lock.y}, {lock.x - 180, lock.y}}));
    ASSERT_TRUE(ev.Next(20, Panel("Tutorial/PainelMsgTuto", true))) << "the swipe moves the lock to the left";
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(win.Click(kBtnTuto.x, kBtnTuto.y));
        if (i < 2) {
            ASSERT_TRUE(ev.Next(20, Text("Tutorial/PainelMsgTuto/TxtTuto"))) << "message " << i + 2;
        }
    }
    mark("messages clicked");
    ASSERT_TRUE(ev.Next(20, Panel("Tutorial/PainelMsgTuto", false)));
    ASSERT_TRUE(ev.Next(40, Panel(kPainelFim, true))) << "the gas reaches the enemy: the level is won";

    mark("level 1 won");
    // Screenshot 2, the end panel: the green next-level button on the blue panel.
    ASSERT_TRUE(WaitFor(10, [&] { Rgb c = win.Average(kVerdeProxima.x, kVerdeProxima.y, 8); return c.g > c.r + 40; }))
        << Describe(win.Average(kVerdeProxima.x, kVerdeProxima.y, 8));
    Rgb next = win.Average(kVerdeProxima.x, kVerdeProxima.y, 8), panel = win.Average(514, 1190, 10);
    EXPECT_GT(next.g, next.r + 40) << Describe(next);
    EXPECT_GT(panel.b, panel.r + 30) << "the panel is blue: " << Describe(panel);

    ASSERT_TRUE(win.Click(kBtnProxima.x, kBtnProxima.y));
    ASSERT_TRUE(ev.Next(20, Scene("Fase2"))) << "next level";
    ASSERT_TRUE(ev.Next(10, Text("CanvasLevel/ImgTempo/TxtTempo")));

    mark("level 2");
    // Pause and resume: the countdown holds while paused.
    ASSERT_TRUE(win.Click(kBtnPause.x, kBtnPause.y));
    ASSERT_TRUE(ev.Next(20, Panel(kPainelPause, true)));
    ASSERT_TRUE(win.Click(kBtnContinuar.x, kBtnContinuar.y));
    ASSERT_TRUE(ev.Next(20, Panel(kPainelPause, false)));

    mark("resumed");
    // A resize mid-level: the screen now sits letterboxed in a square window, and the swipes
    // below land through the new letterbox.
    ASSERT_TRUE(win.Resize(1000, 1000));
    Spot upright = World(-0.1, 0), first = World(-1, 1);
    ASSERT_TRUE(ev.Next(10, Text("CanvasLevel/ImgTempo/TxtTempo")));
    ASSERT_TRUE(win.Drag({{upright.x, upright.y - 60}, {upright.x, upright.y}, {upright.x, upright.y + 80},
                          {upright.x, upright.y + 160}}));
    // One step of the upright lock takes a moment; the countdown's next second is later.
    ASSERT_TRUE(ev.Next(10, Text("CanvasLevel/ImgTempo/TxtTempo")));
    ASSERT_TRUE(ev.Next(10, Text("CanvasLevel/ImgTempo/TxtTempo")));
    ASSERT_TRUE(win.Drag({{first.x - 40, first.y}, {first.x + 40, first.y}, {first.x + 120, first.y}, {first.x + 200, first.y}}));
    mark("level 2 swiped");
    ASSERT_TRUE(ev.Next(40, Panel(kPainelFim, true))) << "the down swipe, then the right swipe, win level 2";

    // The map from the end panel; screenshot 3: the bars beside the letterboxed screen, the map
    // inside it.
    ASSERT_TRUE(WaitFor(10, [&] { Rgb c = win.Average(kAzulMenuFim.x, kAzulMenuFim.y, 8); return c.b > c.r + 40; }))
        << Describe(win.Average(kAzulMenuFim.x, kAzulMenuFim.y, 8));
    ASSERT_TRUE(win.Click(kBtnMenuFim.x, kBtnMenuFim.y));
    ASSERT_TRUE(ev.Next(20, Scene("MenuFases")));
    ASSERT_TRUE(WaitFor(10, [&] { Rgb c = win.Average(540, 1000, 30); return c.g > c.b; }));
    Rgb map = win.Average(540, 1000, 30);
    EXPECT_GT(map.g, map.b) << "the map's green land: " << Describe(map);
    auto [left, top] = win.At(0, 0);
    EXPECT_GT(left, 200) << "the square window shows the screen between two bars";
    EXPECT_EQ(top, 0);

    mark("map shown");
    // The map opens on level 3, in the boiler room's green stretch; a drag of the mouse up the
    // list by 870 pixels of the screen (eight rows of four levels with their padding, less the
    // map's area) brings the ribbon naming the sewer (levels 21 on) into view over the spot, in
    // the gap beside the first column, that showed the green.
    Rgb antes = win.Average(kFaixaEsgoto.x, kFaixaEsgoto.y, 6);
    EXPECT_GT(antes.g, antes.b + 40) << "the boiler room's stretch is green: " << Describe(antes);
    std::vector<std::pair<double, double>> rolar;
    for (int i = 0; i <= 12; ++i) rolar.emplace_back(kFaixaEsgoto.x, 1650 - std::round(870.0 * i / 12));
    ASSERT_TRUE(win.Drag(rolar, 40));
    EXPECT_TRUE(WaitFor(10, [&] { Rgb c = win.Average(kFaixaEsgoto.x, kFaixaEsgoto.y, 6); return c.b > c.r + 30 && c.g < 140; }))
        << "the sewer's ribbon after the drag: " << Describe(win.Average(kFaixaEsgoto.x, kFaixaEsgoto.y, 6));
    mark("map scrolled");
    win.Close();
    int status = -1;
    ASSERT_TRUE(WaitFor(20, [&] { return waitpid(game, &status, WNOHANG) == game; })) << "a close ends the game";
    reaper.pid = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(dir.path() / "game.log");

    // The save files hold both wins, level 3 open, and the battery spent on level 1's stop (the
    // next level is free).
    zb::test::TempDir out;
    std::string showCommand = std::string(ZUBIRU_BINARY) + " save show --data-dir " + data.string() + " > " +
                              (out.path() / "save.json").string();
    ASSERT_EQ(std::system(showCommand.c_str()), 0);
    json save = json::parse(ReadAll(out.path() / "save.json"));
    EXPECT_EQ(save["files"]["Fase1"], 2) << save.dump();
    EXPECT_EQ(save["files"]["Fase2"], 2) << save.dump();
    EXPECT_EQ(save["files"]["Fase3"], 1) << save.dump();
    EXPECT_EQ(save["files"]["Energia"], 4) << "one battery spent: " << save.dump();
    EXPECT_EQ(save["files"]["Diamante"], 10) << "five diamonds for each first win: " << save.dump();

    // The frame statistics of the run, written at the close.
    json frames = json::parse(ReadAll(stats), nullptr, false);
    ASSERT_TRUE(frames.is_object()) << ReadAll(stats);
    std::cout << "frame statistics: " << frames.dump() << "\n";
    EXPECT_GT(frames["frames_presented"].get<long>(), 100);
    EXPECT_GE(frames["logic_frames"].get<long>(), frames["frames_presented"].get<long>());
    for (const char* k : {"median", "p95", "p99", "max"}) EXPECT_GT(frames["frame_interval_ms"][k].get<double>(), 0) << k;
    EXPECT_LE(frames["frame_interval_ms"]["median"].get<double>(), frames["frame_interval_ms"]["p95"].get<double>());
    EXPECT_GT(frames["main_thread_cpu_s"].get<double>(), 0);
    EXPECT_GT(frames["peak_resident_mb"].get<double>(), 10);
    EXPECT_GT(frames["first_present_ms"].get<double>(), 0);
}
