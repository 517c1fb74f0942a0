/* Benchmark helper (Linux): runs a command and prints the peak of its
 * process's private memory (RssAnon + VmSwap: what it allocated itself,
 * not the file pages it maps, such as a mapped installer image) and of its
 * resident size (VmHWM), sampled every 2 ms, in KiB, then its exit status.
 *   peakmem COMMAND [ARGS...]   ->  "PRIVATE_KB RESIDENT_KB STATUS" on stderr's last line */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static void sample(pid_t pid, long *anon, long *hwm) {
    char path[64], line[256];
    long a = 0, s = 0, h = 0, v;
    FILE *f;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    f = fopen(path, "r");
    if (!f) return;
    while (fgets(line, sizeof line, f)) {
        if (sscanf(line, "RssAnon: %ld", &v) == 1) a = v;
        else if (sscanf(line, "VmSwap: %ld", &v) == 1) s = v;
        else if (sscanf(line, "VmHWM: %ld", &v) == 1) h = v;
    }
    fclose(f);
    if (a + s > *anon) *anon = a + s;
    if (h > *hwm) *hwm = h;
}

int main(int argc, char **argv) {
    long anon = 0, hwm = 0;
    int status = 0;
    pid_t pid;
    struct timespec pause = {0, 2000000};
    if (argc < 2) return 2;
    pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    for (;;) {
        pid_t done;
        sample(pid, &anon, &hwm);
        done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        nanosleep(&pause, NULL);
    }
    fprintf(stderr, "%ld %ld %d\n", anon, hwm, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
