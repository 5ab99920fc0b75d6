// A start on a machine that has no thread to spare (too many running, or no memory left for another thread's
// stack): what the start reads ahead on threads of its own is read where it is needed instead, and the start
// goes on rather than ending.
#include <gtest/gtest.h>
#include <pthread.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <thread>

#include "dialogs/windows/splash_window.h"
#include "shell/app/font_configuration.h"

namespace vmrtest {
namespace start_without_threads_test {

// For its lifetime every new thread asks for a stack larger than any machine maps: each is refused, as on a
// machine out of threads or memory.
class NoThreadsScope {
 public:
  NoThreadsScope() {
    pthread_getattr_default_np(&previous_);
    pthread_attr_t refused;
    pthread_attr_init(&refused);
    pthread_attr_setstacksize(&refused, size_t{1} << 46);
    set_ = pthread_setattr_default_np(&refused) == 0;
    pthread_attr_destroy(&refused);
  }
  ~NoThreadsScope() {
    pthread_setattr_default_np(&previous_);
    pthread_attr_destroy(&previous_);
  }
  NoThreadsScope(const NoThreadsScope&) = delete;
  NoThreadsScope& operator=(const NoThreadsScope&) = delete;

  // Whether a thread is indeed refused now.
  bool Refusing() const {
    if (!set_) return false;
    try {
      std::thread([] {}).join();
      return false;
    } catch (const std::system_error&) {
      return true;
    }
  }

 private:
  pthread_attr_t previous_;
  bool set_ = false;
};

TEST(StartWithoutThreads, TheReadingAheadOfTheStartIsLeftToWhereItIsNeeded) {
  const SplashWindowSetting splash(true);
  NoThreadsScope none;
  ASSERT_TRUE(none.Refusing());
  {
    FontConfigurationReader fonts;
    fonts.Wait();
    WaitForFontConfiguration();
  }
  PrepareSplashPicture();
}

// Qt's global pool with its every thread busy, as when no thread could be started for it: nothing handed to
// it runs. A read that waited on the pool would wait for ever: the test program's own time limit ends it.
class BusyPool {
 public:
  BusyPool() : pool_(QThreadPool::globalInstance()), keep_(pool_->maxThreadCount()) {
    pool_->setMaxThreadCount(1);
    pool_->start([this] {
      running_ = true;
      while (!released_) QThread::msleep(2);
    });
    while (!running_) QThread::msleep(1);
  }
  ~BusyPool() {
    released_ = true;
    pool_->waitForDone();
    pool_->setMaxThreadCount(keep_);
  }
  BusyPool(const BusyPool&) = delete;
  BusyPool& operator=(const BusyPool&) = delete;


 private:
  QThreadPool* pool_;
  int keep_;
  std::atomic<bool> running_{false};
  std::atomic<bool> released_{false};
};

TEST(StartWithoutThreads, TheSplashPictureIsReadWithoutQtsThreads) {
  const SplashWindowSetting splash(true);
  BusyPool busy;
  for (const int mode : {kSplashStartMode, kSplashAboutMode}) {
    SCOPED_TRACE(mode);
    CSplashWnd window(nullptr, mode);
    EXPECT_TRUE(window.ready());
  }
}

}  // namespace start_without_threads_test
}  // namespace vmrtest
