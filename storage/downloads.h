#pragma once
// Downloads: one address fetched over HTTP or HTTPS into a growing memory buffer on a thread of its own, so
// that the user-interface thread keeps the sketch animating, shows progress and lets the user cancel. The
// user-interface thread starts a job, polls it and takes its bytes, or cancels it; the download thread
// touches nothing but its own job.
#include <cstdint>
#include <string>

#include "platform/result_codes.h"

// The job's state: only ever raised.
constexpr int32_t kDownloadRunning = 0;
constexpr int32_t kDownloadComplete = 1;
constexpr int32_t kDownloadFailed = 2;
constexpr int32_t kDownloadCancelled = 3;

// The alert codes of downloads.
constexpr ResultCode kResultUrlUnavailable = 404;  // "That URL cannot currently be accessed."
constexpr ResultCode kResultNetworkUnavailable = 406;
constexpr ResultCode kResultServerUnavailable = 407;
constexpr ResultCode kResultUrlNotFound = 408;
constexpr ResultCode kResultServerTimedOut = 409;

// The most a download may bring: a larger body fails with 404.
constexpr uint32_t kDownloadLimit = 64u << 20;

struct DownloadJob;

// What a finished poll hands over. For a complete job the buffer (std::free) belongs to the caller and the
// alert code is 0; otherwise buffer, capacity and count are 0 and the alert code is the job's own, or 404
// when it has none (408 when the server answered 404).
struct DownloadResult {
  int32_t state;
  uint8_t* buffer;
  uint32_t capacity;
  uint32_t byteCount;
  int32_t httpStatus;
  ResultCode alertCode;
};

// What a download may be told beyond its address.
struct DownloadOptions {
  // A file of certificate authorities trusted in place of the system's; empty for the system's.
  std::string authorityFile;
  // Seconds a body may stall (under one byte a second) before the read times out.
  uint32_t readTimeoutSeconds = 30;
};

// Starts the download thread for an address (http or https only, redirects included) with a connect
// time-out. Null with *result 100 when the job cannot be made.
DownloadJob* StartDownload(const std::u16string& address, uint32_t connectTimeoutMs, ResultCode* result,
                           const DownloadOptions& options = {});
// 0 while running; 1 once finished, after filling the result and waiting for the thread. The caller then
// frees the job (FreeDownloadJob).
int PollDownload(DownloadJob* job, DownloadResult* result);
// Raises the state to cancelled, waits for the thread (which stops at its next turn), and frees the buffer
// and the job.
void CancelDownload(DownloadJob* job);
// Raises the state to at least the given one under the job's lock; the state afterwards.
int32_t RaiseDownloadState(DownloadJob* job, int32_t state);
// Frees a finished job.
void FreeDownloadJob(DownloadJob* job);

// The alert code of a transfer failure (a libcurl result code and the system's error number of the failed
// connection): a name that cannot be resolved 407, a time-out 409, an unreachable network 406, else 404.
ResultCode DownloadFailureAlert(int transferCode, long systemError);
// The alert code of a finished response's HTTP status: 0 for 200..299, 408 for 404, else 404.
ResultCode HttpStatusAlert(int32_t status);
