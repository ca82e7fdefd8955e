#pragma once
// A raw volume that fails on demand: it passes every read to a real byte
// source (an image file, usually) except the reads that touch a chosen byte,
// and can fail the opening or the sector-size query. The plan is shared with
// the test, which also reads back what happened (opens, live sources, reads).
//
//   auto plan = std::make_shared<ByteSourcePlan>();
//   plan->failAt = geometry.ClusterOffset(c);            // reads covering this byte fail (kReadFault)
//   CFilesTable table(u"E", FaultyVolume(plan, img.Path().string()));
//
// Header-only; a test that uses it links flopdex_volume.

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SystemErrors.h"
#include "volume/ByteSource.h"
#include "volume/DriveDevice.h"

namespace flopdex::test {

struct ByteSourcePlan {
  // Opening: the first `failOpens` opens fail with `openError`.
  int failOpens = 0;
  int openError = kNotFound;
  // Reads whose range covers `failAt` fail with `failStatus` / `failError`.
  std::optional<std::uint64_t> failAt;
  ReadStatus failStatus = ReadStatus::ReadFailed;
  int failError = kReadFault;
  // Reads whose range covers `shortAt` deliver the bytes before it, then end (kEndOfData).
  std::optional<std::uint64_t> shortAt;
  // Geometry: a device sector size to report, or a query that fails.
  std::optional<std::uint32_t> sectorSize;
  int sectorSizeError = 0;

  // What happened.
  int opens = 0;        // successful opens
  int liveSources = 0;  // sources not yet destroyed
  std::vector<std::pair<std::uint64_t, std::size_t>> reads;
};

class FaultyByteSource final : public ForwardingByteSource {
 public:
  FaultyByteSource(std::shared_ptr<ByteSourcePlan> plan, std::unique_ptr<IByteSource> inner)
      : ForwardingByteSource(std::move(inner)), m_plan(std::move(plan)) {
    ++m_plan->liveSources;
  }
  ~FaultyByteSource() override { --m_plan->liveSources; }

  ReadStatus ReadAt(std::uint64_t offset, void* buffer, std::size_t length, int& error) override {
    m_plan->reads.emplace_back(offset, length);
    auto covers = [&](const std::optional<std::uint64_t>& at) { return at && *at >= offset && *at < offset + length; };
    if (covers(m_plan->failAt)) {
      error = m_plan->failError;
      return m_plan->failStatus;
    }
    if (covers(m_plan->shortAt)) {
      const std::size_t part = static_cast<std::size_t>(*m_plan->shortAt - offset);
      if (part > 0 && ForwardingByteSource::ReadAt(offset, buffer, part, error) != ReadStatus::Ok) {
        return ReadStatus::ReadFailed;
      }
      error = kEndOfData;
      return ReadStatus::ReadFailed;
    }
    return ForwardingByteSource::ReadAt(offset, buffer, length, error);
  }

  std::optional<std::uint32_t> LogicalSectorSize(int& error) override {
    if (m_plan->sectorSizeError != 0) {
      error = m_plan->sectorSizeError;
      return std::nullopt;
    }
    if (m_plan->sectorSize) {
      error = 0;
      return m_plan->sectorSize;
    }
    return ForwardingByteSource::LogicalSectorSize(error);
  }

 private:
  std::shared_ptr<ByteSourcePlan> m_plan;
};

// A volume source over whatever `makeInner` opens, through the plan.
inline VolumeSource FaultyVolume(std::shared_ptr<ByteSourcePlan> plan,
                                 std::function<std::unique_ptr<IByteSource>()> makeInner,
                                 std::filesystem::path mountRoot = {}) {
  VolumeSource source;
  source.mountRoot = std::move(mountRoot);
  source.open = [plan, makeInner](int& error) -> std::unique_ptr<IByteSource> {
    if (plan->failOpens > 0) {
      --plan->failOpens;
      error = plan->openError;
      return nullptr;
    }
    std::unique_ptr<IByteSource> inner = makeInner();
    if (!inner) {
      error = kNotFound;
      return nullptr;
    }
    ++plan->opens;
    return std::make_unique<FaultyByteSource>(plan, std::move(inner));
  };
  return source;
}

// The same over an image file.
inline VolumeSource FaultyVolume(std::shared_ptr<ByteSourcePlan> plan, const std::string& imagePath,
                                 std::filesystem::path mountRoot = {}) {
  return FaultyVolume(
      std::move(plan),
      [imagePath]() -> std::unique_ptr<IByteSource> {
        int error = 0;
        return OpenByteSource(imagePath, error);
      },
      std::move(mountRoot));
}

}  // namespace flopdex::test
