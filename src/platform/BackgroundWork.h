#pragma once
// One piece of work run on another thread while the caller goes on: the
// installer decompresses the next frame of its package while it writes
// the files of the one before.
using BackgroundWorkFunction = void (*)(void* context);

class BackgroundWork {
public:
    BackgroundWork() = default;
    ~BackgroundWork() { Wait(); }
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Starts work(context) on a thread of its own. False when no thread
    // could be started: then nothing runs. Only when nothing is running.
    bool Start(BackgroundWorkFunction work, void* context);
    // Returns once the work started last has returned (at once when none).
    void Wait();

private:
    void* thread_ = nullptr;
    BackgroundWorkFunction work_ = nullptr;
    void* context_ = nullptr;
};
