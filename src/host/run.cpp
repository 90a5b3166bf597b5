#include "host/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "common/text.hpp"
#include "host/app.hpp"
#include "host/context.hpp"
#include "host/page_script.hpp"
#include "host/run_folder.hpp"
#include "shell/shell.hpp"

namespace vorlint {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(101);
}

struct ContextJob {
  std::optional<host::Context> context;
  std::string failure;
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context.emplace(host::build_context(host::page_assets(), VORLINT_DEV_URL));
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

// The context is built on a thread of its own with a known, generous stack.
host::Context build_context() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  const int err = pthread_create(&thread, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) fatal("unable to create thread with 8MiB stack: " + os_error_text(err));
  pthread_join(thread, nullptr);
  if (!job.context) fatal("creating the generated application context panicked: " + job.failure);
  return std::move(*job.context);
}

}  // namespace

void run() {
  host::Context context = build_context();
  std::unique_ptr<shell::Platform> platform = shell::create_platform();
  auto file_url_base = platform->local_file_url_base();
  if (!file_url_base) fatal("error while running vorlint application: " + file_url_base.error());
  shell::TextChannel* texts = platform->text_channel();
  context.app.user_script =
      host::page_script(context.app.message_handler, *file_url_base, texts ? texts->url_base() : std::string(),
                        platform->draws_spinners());

  // Lives until the process ends: workers may still be answering when the
  // window closes, and nothing is saved, so the process leaves without
  // tearing them down.
  auto folder = host::RunFolder::create(host::system_temp_dir());
  if (!folder) fatal("error while running vorlint application: " + folder.error());
  auto* app = new host::App(context, *platform, host::Commands::media(), folder->path());
  if (auto ran = platform->run(context.app, *app); !ran) {
    folder->remove();
    fatal("error while running vorlint application: " + ran.error());
  }
  // The window is gone; an export still running lands first, then the run's
  // files go.
  app->finish();
  folder->remove();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace vorlint
