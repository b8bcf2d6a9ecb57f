/*
 * Ties the store schedule to the page's file system: C++ starts an asynchronous FS.syncfs, whose
 * callback comes back through an exported C function. Mounting loads the folder and then runs the
 * waiting callback; after that, the check made each turn or the page itself starts a store, and
 * its end is reported to the shared schedule. The mount must come first, as it is what ties the
 * folder to IndexedDB.
 */
#include "platform/web/WebStorage.h"

#include <emscripten.h>

#include <cstdint>
#include <utility>

#include "platform/core/Log.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/StoreSchedule.h"

namespace zb::web {
namespace {

std::function<void()> gOnLoaded;
StoreSchedule gSchedule(kStoreQuietTime, kLongestStoreDelay);
std::uint64_t gStoresDone = 0;

// The browser clock counts milliseconds and the schedule works in seconds: 1500 becomes 1.5.
double Now() { return emscripten_get_now() / 1000.0; }

}  // namespace
}  // namespace zb::web

extern "C" EMSCRIPTEN_KEEPALIVE void zb_storage_loaded(int failed) {
    if (failed) zb::Log::Error("storage: the saved games in the browser could not be loaded; starting afresh");
    if (auto onLoaded = std::move(zb::web::gOnLoaded)) onLoaded();
}

extern "C" EMSCRIPTEN_KEEPALIVE double zb_storage_stored(int failed) {
    using namespace zb::web;
    ++gStoresDone;
    if (failed) zb::Log::Error("storage: the browser refused to store the saved games; trying again");
    // Seconds from the oldest change it held to now: the page keeps them for its checks.
    return gSchedule.StoreFinished(!failed, Now());
}

extern "C" EMSCRIPTEN_KEEPALIVE void zb_storage_store_now() { zb::web::StoreNow(); }

// Pulls in the page functions that WebLibrary.js lists.
extern "C" void zb_web_library();

namespace zb::web {

void MountPersistentFolder(const std::string& folder, std::function<void()> onLoaded) {
    // Kept before the sync starts, because its completion looks for the callback here.
    gOnLoaded = std::move(onLoaded);
    zb_web_library();
    // clang-format off
    EM_ASM({
        const folder = UTF8ToString($0);
        try { FS.mkdir(folder); } catch (e) { /* already there */ }
        FS.mount(IDBFS, {}, folder);
        FS.syncfs(true, (error) => { _zb_storage_loaded(error ? 1 : 0); });
    }, folder.c_str());
    // clang-format on
}

void StoreNow() {
    if (gSchedule.storing()) return;
    // The change count is taken before the sync begins, so a file changed while it runs counts as
    // newer than this store.
    const double startedAfter = gSchedule.StoreStarted(DataFolder::ChangesMade(), Now());
    // clang-format off
    EM_ASM({
        const startedAfter = $0;
        FS.syncfs(false, (error) => {
            const waited = _zb_storage_stored(error ? 1 : 0);
            if (!error && Module.onStored) Module.onStored(startedAfter, waited);
        });
    }, startedAfter);
    // clang-format on
}

void StoreChangesWhenDue(double now) {
    if (gSchedule.Due(DataFolder::ChangesMade(), now)) StoreNow();
}

std::uint64_t StoresDone() { return gStoresDone; }

}  // namespace zb::web
