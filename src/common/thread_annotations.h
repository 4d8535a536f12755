// Clang's thread-safety annotations, so that the compiler checks which lock
// guards which state (-Wthread-safety in the clang builds). Other compilers
// see nothing. Use them with common/mutex.h: the standard mutex carries no
// annotations in the standard library we build with.
#pragma once

#if defined(__clang__)
#define CORVANEL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define CORVANEL_THREAD_ANNOTATION(x)
#endif

// A type that is a lock (a capability).
#define CAPABILITY(x) CORVANEL_THREAD_ANNOTATION(capability(x))
// A type whose objects hold a lock for their lifetime.
#define SCOPED_CAPABILITY CORVANEL_THREAD_ANNOTATION(scoped_lockable)
// A member read and written only with the lock held.
#define GUARDED_BY(x) CORVANEL_THREAD_ANNOTATION(guarded_by(x))
// A pointer whose target is read and written only with the lock held.
#define PT_GUARDED_BY(x) CORVANEL_THREAD_ANNOTATION(pt_guarded_by(x))
// A function called with the lock held, or without it.
#define REQUIRES(...) CORVANEL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) CORVANEL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that takes or gives back the lock.
#define ACQUIRE(...) CORVANEL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) CORVANEL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) CORVANEL_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// A function that returns the lock given.
#define RETURN_CAPABILITY(x) CORVANEL_THREAD_ANNOTATION(lock_returned(x))
// For the rare function whose locking the analysis cannot follow; say why
// beside it.
#define NO_THREAD_SAFETY_ANALYSIS CORVANEL_THREAD_ANNOTATION(no_thread_safety_analysis)
