// A save of one 54-byte Int32 file through the data folder, beside the bare system calls doing the
// same durable replace (write a temporary file, flush it, rename it over the old one, flush the
// folder). The difference is what the data folder's checks and error handling cost.
#include "platform/storage/DataFolder.h"
#include "platform/storage/Nrbf.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A fresh folder under the system's temporary folder for one benchmark, removed afterwards.
class BenchFolder {
public:
    BenchFolder() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("zubiru-storage-bench-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

void BM_SaveInt32ThroughDataFolder(benchmark::State& state) {
    BenchFolder folder;
    zb::DataFolder::SetRoot(folder.path());
    const std::vector<std::uint8_t> bytes = zb::nrbf::WriteInt32(150);
    for (auto _ : state) {
        if (!zb::DataFolder::WriteAtomic("/Moedas", bytes)) state.SkipWithError("write failed");
    }
    zb::DataFolder::SetRoot({});
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SaveInt32ThroughDataFolder)->UseRealTime();

void BM_RawWriteAndRename(benchmark::State& state) {
    BenchFolder folder;
    const std::vector<std::uint8_t> bytes = zb::nrbf::WriteInt32(150);
    const std::string target = (folder.path() / "Moedas").string();
    const std::string temp = (folder.path() / ".Moedas.tmp").string();
    for (auto _ : state) {
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                  ::fsync(fd) == 0;
        if (fd >= 0) ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
        int dir = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = ok && dir >= 0 && ::fsync(dir) == 0;
        if (dir >= 0) ::close(dir);
        if (!ok) state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_RawWriteAndRename)->UseRealTime();

void BM_EncodeAndDecodeInt32(benchmark::State& state) {
    std::int32_t value = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes = zb::nrbf::WriteInt32(value);
        std::optional<std::int32_t> back = zb::nrbf::ReadInt32(bytes, nullptr);
        benchmark::DoNotOptimize(back);
        ++value;
    }
}
BENCHMARK(BM_EncodeAndDecodeInt32);

}  // namespace
