/*
 * Runs each download as a job shared by its caller and one libcurl thread. StartDownload fills the
 * job and starts DownloadWorker, which drives the transfer while ReceiveBytes collects the body.
 * The threads meet at the job's state: the worker stores its results, then raises the state, and
 * PollDownload reads them after seeing a final state and joining the thread. Cancelling raises the
 * same state, which the worker and both callbacks check. A job ends with FreeDownloadJob after a
 * finished poll, or with CancelDownload.
 */
#include "storage/downloads.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <QString>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>

// Address, time-out and options are set before the thread starts and stay unchanged, so the worker
// reads them without the lock. Destroying a joinable std::thread ends the process, so a started
// thread is joined before its job is deleted.
struct DownloadJob {
  std::string address;
  uint32_t connectTimeoutMs = 0;
  DownloadOptions options;
  std::mutex lock;
  std::thread thread;
  int32_t state = kDownloadRunning;
  // Written by the download thread before it raises the state; read by the caller only after it has seen a
  // final state under the lock.
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0;
  uint32_t byteCount = 0;
  int32_t httpStatus = 0;
  // Set when the transfer itself fails. A complete response with a bad status leaves it 0, and
  // PollDownload derives the code from httpStatus.
  ResultCode alertCode = 0;
  bool tooLarge = false;
};

namespace {

constexpr char kUserAgent[] = "VMR_5.01_Windows";
constexpr uint32_t kFirstBlock = 4096;
// How long the thread waits on its sockets before it looks at the state again.
constexpr int kWaitSliceMs = 50;

int32_t ReadState(DownloadJob* job) {
  std::lock_guard<std::mutex> guard(job->lock);
  return job->state;
}

// Appends received bytes, growing the buffer geometrically up to the limit; a cancel or an oversize body
// stops the transfer.
size_t ReceiveBytes(char* data, size_t size, size_t count, void* context) {
  auto* job = static_cast<DownloadJob*>(context);
  const size_t bytes = size * count;
  // Taking fewer bytes than were offered makes libcurl end the transfer with a write error; the
  // other zero returns rely on this too.
  if (ReadState(job) != kDownloadRunning) return 0;
  // Compared by subtraction: byteCount never exceeds the limit, so the difference cannot wrap, and
  // needed below fits 32 bits.
  if (bytes > kDownloadLimit - job->byteCount) {
    job->tooLarge = true;
    return 0;
  }
  const uint32_t needed = job->byteCount + static_cast<uint32_t>(bytes);
  if (needed > job->capacity) {
    // Doubles from 4096: for 10000 bytes, 8192 and then 16384. Past half the limit it jumps to the
    // limit, which needed never exceeds, so the loop ends.
    uint32_t capacity = job->capacity ? job->capacity : kFirstBlock;
    while (capacity < needed) capacity = capacity > kDownloadLimit / 2 ? kDownloadLimit : capacity * 2;
    // A failed realloc leaves the old block valid and still owned by the job, which frees it
    // later.
    void* grown = std::realloc(job->buffer, capacity);
    if (!grown) return 0;
    job->buffer = static_cast<uint8_t*>(grown);
    job->capacity = capacity;
  }
  std::memcpy(job->buffer + job->byteCount, data, bytes);
  job->byteCount = needed;
  return bytes;
}

// Non-zero makes libcurl abort, so a cancel also takes hold while no body bytes arrive.
int WatchCancel(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return ReadState(static_cast<DownloadJob*>(context)) != kDownloadRunning ? 1 : 0;
}

// libcurl is opened with the first download, not with the program: it and the libraries it brings would
// take a good part of every start.
struct TransferLibrary {
  decltype(&::curl_global_init) globalInit;
  decltype(&::curl_easy_init) easyInit;
  decltype(&::curl_easy_setopt) easySetopt;
  decltype(&::curl_easy_getinfo) easyGetinfo;
  decltype(&::curl_easy_cleanup) easyCleanup;
  decltype(&::curl_multi_init) multiInit;
  decltype(&::curl_multi_add_handle) multiAddHandle;
  decltype(&::curl_multi_perform) multiPerform;
  decltype(&::curl_multi_poll) multiPoll;
  decltype(&::curl_multi_info_read) multiInfoRead;
  decltype(&::curl_multi_remove_handle) multiRemoveHandle;
  decltype(&::curl_multi_cleanup) multiCleanup;
};

// The library's functions, or null when it cannot be opened (every download then fails).
const TransferLibrary* Transfers() {
  // The static's initialiser runs once even when threads race here. A failure is kept as well, so
  // a missing library is not tried again.
  static const TransferLibrary* library = []() -> const TransferLibrary* {
    // The handle stays open on success, because the function pointers are valid only while the
    // library is loaded.
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    static TransferLibrary functions;
    bool found = true;
    auto bind = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
      // One missing function rejects the whole library, so callers test just the returned pointer.
      found = found && function;
    };
    bind(functions.globalInit, "curl_global_init");
    bind(functions.easyInit, "curl_easy_init");
    bind(functions.easySetopt, "curl_easy_setopt");
    bind(functions.easyGetinfo, "curl_easy_getinfo");
    bind(functions.easyCleanup, "curl_easy_cleanup");
    bind(functions.multiInit, "curl_multi_init");
    bind(functions.multiAddHandle, "curl_multi_add_handle");
    bind(functions.multiPerform, "curl_multi_perform");
    bind(functions.multiPoll, "curl_multi_poll");
    bind(functions.multiInfoRead, "curl_multi_info_read");
    bind(functions.multiRemoveHandle, "curl_multi_remove_handle");
    bind(functions.multiCleanup, "curl_multi_cleanup");
    if (!found) return nullptr;
    functions.globalInit(CURL_GLOBAL_DEFAULT);
    return &functions;
  }();
  return library;
}

void Configure(const TransferLibrary& curl, CURL* easy, DownloadJob* job) {
  curl.easySetopt(easy, CURLOPT_URL, job->address.c_str());
  curl.easySetopt(easy, CURLOPT_USERAGENT, kUserAgent);
  // Keeps libcurl from using signals, which act on the whole process, for time-outs on this
  // thread.
  curl.easySetopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl.easySetopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(job->connectTimeoutMs));
  curl.easySetopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  curl.easySetopt(easy, CURLOPT_FORBID_REUSE, 1L);
  curl.easySetopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easySetopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl.easySetopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl.easySetopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl.easySetopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easySetopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!job->options.authorityFile.empty()) curl.easySetopt(easy, CURLOPT_CAINFO, job->options.authorityFile.c_str());
  // The loopback interface is never reached through a proxy.
  curl.easySetopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  // A stall of readTimeoutSeconds ends with CURLE_OPERATION_TIMEDOUT, as a slow connect does, so
  // both give alert 409.
  curl.easySetopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl.easySetopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(job->options.readTimeoutSeconds));
  curl.easySetopt(easy, CURLOPT_WRITEFUNCTION, ReceiveBytes);
  curl.easySetopt(easy, CURLOPT_WRITEDATA, job);
  // Progress callbacks are off by default; without this line WatchCancel would not run.
  curl.easySetopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl.easySetopt(easy, CURLOPT_XFERINFOFUNCTION, WatchCancel);
  curl.easySetopt(easy, CURLOPT_XFERINFODATA, job);
}

// Runs the transfer; the outcome goes into the job before its state is raised. A cancel ends the thread at
// its next turn, leaving the state as the canceller set it.
void DownloadWorker(DownloadJob* job) {
  const TransferLibrary* library = Transfers();
  CURL* easy = library ? library->easyInit() : nullptr;
  CURLM* multi = easy ? library->multiInit() : nullptr;
  // Also stands when the library or a handle is missing; alertCode and httpStatus are then 0,
  // which PollDownload turns into 404.
  int32_t outcome = kDownloadFailed;
  if (multi) {
    const TransferLibrary& curl = *library;
    Configure(curl, easy, job);
    curl.multiAddHandle(multi, easy);
    int running = 1;
    CURLcode transfer = CURLE_OK;
    bool cancelled = false;
    while (running) {
      if (curl.multiPerform(multi, &running) != CURLM_OK) {
        transfer = CURLE_FAILED_INIT;
        break;
      }
      // Checked after multiPerform, so an abort that a cancel caused in a callback is not recorded
      // as a transfer failure.
      if (ReadState(job) != kDownloadRunning) {
        cancelled = true;
        break;
      }
      if (running) curl.multiPoll(multi, nullptr, 0, kWaitSliceMs, nullptr);
    }
    if (!cancelled) {
      int left = 0;
      // Read before the handle is removed, since removal discards its messages.
      while (CURLMsg* message = curl.multiInfoRead(multi, &left)) {
        if (message->msg == CURLMSG_DONE) transfer = message->data.result;
      }
      long status = 0;
      curl.easyGetinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      if (transfer == CURLE_OK) {
        job->httpStatus = static_cast<int32_t>(status);
        // To libcurl an HTTP 404 page is a successful transfer, so the status decides here.
        outcome = HttpStatusAlert(job->httpStatus) == 0 ? kDownloadComplete : kDownloadFailed;
      } else if (job->tooLarge) {
        job->alertCode = kResultUrlUnavailable;
      } else {
        long systemError = 0;
        curl.easyGetinfo(easy, CURLINFO_OS_ERRNO, &systemError);
        job->alertCode = DownloadFailureAlert(transfer, systemError);
      }
    }
    curl.multiRemoveHandle(multi, easy);
  }
  if (multi) library->multiCleanup(multi);
  if (easy) library->easyCleanup(easy);
  // Comes last, once the results are in place. After a cancel the outcome is still failed (2),
  // which cannot lower the state from 3.
  RaiseDownloadState(job, outcome);
}

// Called by StartDownload before the thread exists, so that curl_global_init runs on the caller's
// thread and the worker finds the table ready.
void InitTransfers() { Transfers(); }

}  // namespace

ResultCode DownloadFailureAlert(int transferCode, long systemError) {
  switch (transferCode) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kResultServerUnavailable;
    case CURLE_OPERATION_TIMEDOUT:
      return kResultServerTimedOut;
    case CURLE_COULDNT_CONNECT:
      // Only these two errors blame the network; a refused connection, for example, gives 404.
      return systemError == ENETUNREACH || systemError == ENETDOWN ? kResultNetworkUnavailable : kResultUrlUnavailable;
    default:
      return kResultUrlUnavailable;
  }
}

// Alert codes are not HTTP statuses: status 404 becomes alert 408, while 304 and 500 both become
// alert 404.
ResultCode HttpStatusAlert(int32_t status) {
  if (status >= 200 && status <= 299) return 0;
  return status == 404 ? kResultUrlNotFound : kResultUrlUnavailable;
}

DownloadJob* StartDownload(const std::u16string& address, uint32_t connectTimeoutMs, ResultCode* result,
                           const DownloadOptions& options) {
  *result = 0;
  InitTransfers();
  auto* job = new (std::nothrow) DownloadJob;
  if (!job) {
    *result = kResultOutOfMemory;
    return nullptr;
  }
  // The address in its canonical form (blanks and other characters percent-encoded), or as given when it
  // does not parse.
  const QString given = QString::fromStdU16String(address);
  const QUrl url(given, QUrl::TolerantMode);
  // For example, a path "a b" is sent as "a%20b".
  job->address = (url.isValid() ? url.toEncoded() : given.toUtf8()).toStdString();
  job->connectTimeoutMs = connectTimeoutMs;
  job->options = options;
  try {
    job->thread = std::thread(DownloadWorker, job);
  } catch (...) {
    delete job;
    *result = kResultOutOfMemory;
    return nullptr;
  }
  return job;
}

int32_t RaiseDownloadState(DownloadJob* job, int32_t state) {
  std::lock_guard<std::mutex> guard(job->lock);
  // The higher state wins whichever thread comes first: a cancel (3) replaces complete (1), but a
  // late complete cannot replace a cancel.
  if (state > job->state) job->state = state;
  return job->state;
}

int PollDownload(DownloadJob* job, DownloadResult* result) {
  const int32_t state = ReadState(job);
  if (state == kDownloadRunning) return 0;
  // The worker may still be running after a cancel, so its fields are read only after the join.
  if (job->thread.joinable()) job->thread.join();
  *result = {};
  result->state = state;
  result->httpStatus = job->httpStatus;
  if (state == kDownloadComplete) {
    result->buffer = job->buffer;
    result->capacity = job->capacity;
    result->byteCount = job->byteCount;
  } else {
    std::free(job->buffer);
    result->alertCode = job->alertCode ? job->alertCode : HttpStatusAlert(job->httpStatus);
    // Needed when the state was raised past complete after a 2xx response: neither source then
    // holds a code.
    if (!result->alertCode) result->alertCode = kResultUrlUnavailable;
  }
  // The bytes now belong to the caller or are freed; clearing the pointer keeps the job's later
  // release from freeing them again.
  job->buffer = nullptr;
  job->capacity = job->byteCount = 0;
  return 1;
}

void CancelDownload(DownloadJob* job) {
  if (!job) return;
  RaiseDownloadState(job, kDownloadCancelled);
  if (job->thread.joinable()) job->thread.join();
  std::free(job->buffer);
  delete job;
}

// Raises no state, so on a running job it would block until the transfer ended by itself.
void FreeDownloadJob(DownloadJob* job) {
  if (!job) return;
  if (job->thread.joinable()) job->thread.join();
  std::free(job->buffer);
  delete job;
}
