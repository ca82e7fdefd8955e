#include "app/core/AdfFill.h"

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "common/Diagnostics.h"
#include "tree/FilesTable.h"
#include "volume/DriveDevice.h"

namespace flopdex {

namespace {

// How many rows, and the units of their names: the room their images take.
struct ListedImages {
  std::size_t rows = 0;
  std::size_t nameUnits = 0;
  void Add(const RowBlock& block) {
    rows += block.Rows();
    for (std::size_t r = 0; r < block.Rows(); ++r) nameUnits += block.Cell(r, kAdfNameColumn).size();
  }
};

// The images of a loaded tree, in the ADF list's order.
std::optional<ImageSet> ImagesOf(const CFilesTable& table, const ListedImages& listed = {}) {
  if (table.Root() == nullptr) return std::nullopt;
  ImageSet images;
  images.Reserve(listed.rows, listed.nameUnits);
  std::u16string name;
  table.Root()->ForEachAdfFile([&](const CFileEntry& file) {
    name.clear();
    file.AppendName(name);
    images.Add(file.GetFirstCluster(), RecordFileSize(file.Record()), name);
  });
  images.Finish();
  return images;
}

}  // namespace

AdfListFiller MakeAdfListFiller(const DriveTable& drives) {
  return [&drives](const std::u16string& driveLetter, CListCtrl& adfList) {
    // Leaving the scope releases the volume (so the system may mount it again)
    // and then drops the tree.
    CFilesTable table(driveLetter, drives);
    table.FillAdfList(adfList);
    return AdfFillOutcome{table.RawOpenError(), CDriveDevice::LastRefusal(), table.UnreadFolders(), ImagesOf(table)};
  };
}

namespace {

// What the window's thread and a load's thread share.
struct LoadShared {
  std::atomic<bool> stopRequested{false};  // the thread stops at the next folder
  std::atomic<std::size_t> folders{0};      // how far it has come
  std::atomic<std::size_t> images{0};
  std::atomic<bool> ended{false};  // the thread has nothing more to do
  bool stopped = false;                      // window's thread only: no event runs
  AdfLoadEvents events;                      // called on the window's thread only
};

class ThreadedAdfLoad final : public AdfLoad {
 public:
  explicit ThreadedAdfLoad(std::shared_ptr<LoadShared> shared) : m_shared(std::move(shared)) {}
  ~ThreadedAdfLoad() override {
    Stop();
    if (m_thread.joinable()) m_thread.join();
  }
  ThreadedAdfLoad(const ThreadedAdfLoad&) = delete;
  ThreadedAdfLoad& operator=(const ThreadedAdfLoad&) = delete;

  void Start(std::thread thread) { m_thread = std::move(thread); }
  void Stop() override {
    m_shared->stopped = true;
    m_shared->stopRequested = true;
  }
  bool Ended() const override { return m_shared->ended; }
  AdfLoadProgress Progress() const override { return {m_shared->folders, m_shared->images}; }

 private:
  std::shared_ptr<LoadShared> m_shared;
  std::thread m_thread;
};

// The load's thread: the tree through its own device, then the rows, into
// `rows` (the block of the load before, its memory touched already: the
// rows of a large stick are megabytes, which this thread would otherwise
// fault in page by page).
void RunLoad(const std::shared_ptr<LoadShared>& shared, const PostToWindow& post, std::u16string letter,
             VolumeSource volume, RowBlock rows, std::size_t rowsPerBatch) {
  CaptureSink diagnostics;
  AdfFillOutcome outcome;
  VolumeRefusal refusal;
  {
    ScopedThreadDiagnosticSink own(diagnostics);
    const CDriveDevice::ThreadScope device;
    CFilesTable table(std::move(letter), std::move(volume));
    // The window reads how far the load has come when it shows it.
    ListedImages listed;
    const LoadObserver observe = [&](const LoadProgress& progress) {
      shared->folders = progress.folders;
      shared->images = progress.images;
      return !shared->stopRequested;
    };
    if (table.LoadDrive(observe) && !shared->stopRequested && table.Root() != nullptr) {
      g_adfCounter = 0;
      const std::function<void()> folderDone = [&] {
        if (rowsPerBatch == 0 || rows.Rows() < rowsPerBatch || shared->stopRequested) return;
        listed.Add(rows);
        post([shared, batch = std::move(rows)]() mutable {
          if (!shared->stopped) shared->events.rows(std::move(batch));
        });
        rows = RowBlock();
      };
      table.Root()->CollectAdfRows(rows, folderDone, std::u16string());
      // The last batch comes with the end (one turn of the window's events).
    }
    outcome.rawOpenError = table.RawOpenError();
    outcome.unreadFolders = table.UnreadFolders();  // reaches the window with the rows
    refusal = CDriveDevice::LastVolumeRefusal();
    // The volume is released before the window hears of the end (it may
    // eject the stick then).
    CDriveDevice::ReleaseInstance();
    // The rows and the end in one event, so that the window paints them once;
    // the images of the rows are found from the tree meanwhile, while the
    // window takes the rows, and the end waits for them (rarely long: they
    // take less than the rows do).
    listed.Add(rows);
    std::promise<std::optional<ImageSet>> found;
    auto images = std::make_shared<std::future<std::optional<ImageSet>>>(found.get_future());
    post([shared, outcome = std::move(outcome), refusal, rows = std::move(rows), text = diagnostics.Text(),
          images]() mutable {
      if (shared->stopped) return;
      if (!rows.Empty()) shared->events.rows(std::move(rows));
      if (!text.empty()) Diagnostics().Write(text);
      outcome.refusal = refusal.Text();  // in the user's language, on the window's thread
      outcome.images = images->get();
      shared->events.done(std::move(outcome));
    });
    found.set_value(shared->stopRequested ? std::nullopt : ImagesOf(table, listed));
    // The tree is dropped on this thread while the window takes the rows.
  }
  shared->ended = true;
}

}  // namespace

AdfListLoader MakeThreadedAdfLoader(const DriveTable& drives, PostToWindow post, std::size_t rowsPerBatch) {
  return [&drives, post = std::move(post), rowsPerBatch](const std::u16string& driveLetter,
                                                         AdfLoadEvents events) -> std::unique_ptr<AdfLoad> {
    auto shared = std::make_shared<LoadShared>();
    shared->events = std::move(events);
    // Opened here, on the window's thread; the load's thread owns it from now on.
    const char16_t letter = driveLetter.empty() ? u'\0' : driveLetter[0];
    int error = 0;
    auto opened = std::make_shared<std::unique_ptr<IByteSource>>(drives.OpenRaw(letter, error));
    VolumeSource volume = VolumeSourceFor(letter, drives);
    volume.open = [opened, error](int& openError) {
      openError = error;
      return std::move(*opened);
    };
    auto load = std::make_unique<ThreadedAdfLoad>(shared);
    RowBlock rows = std::move(shared->events.memory);
    rows.Clear();
    load->Start(std::thread(RunLoad, shared, post, driveLetter, std::move(volume), std::move(rows), rowsPerBatch));
    return load;
  };
}

}  // namespace flopdex
