// The ThreadSanitizer build's options, compiled into every program of the project: the
// suppressions of the uninstrumented Qt (cmake/tsan.supp), and children started by
// QProcess from a program that already runs threads (they exec at once).
extern "C" const char* __tsan_default_options();

extern "C" const char* __tsan_default_options()
{
    return "die_after_fork=0 second_deadlock_stack=1 suppressions=" GX_TSAN_SUPPRESSIONS;
}
