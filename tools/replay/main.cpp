// beastfeed-replay: writes a recording of receiver frames into a pseudo-terminal
// or a TCP port at its recorded pace, for a feeder (or any client) to read.

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "beast_records.h"
#include "pty_output.h"
#include "replay_loop.h"
#include "stop_request.h"
#include "tcp_output.h"
#include "timed_chunks.h"

namespace {

constexpr const char* kUsage =
    "usage: beastfeed-replay [--speed X] [--loop] [--binary] [--pty | --tcp [HOST:]PORT]\n"
    "                        RECORDING\n"
    "Writes RECORDING (AVR text: '@' + 12 hex digits of 12 MHz time stamp + frame + ';'\n"
    "per line) at its recorded pace, or X times as fast (--speed 0: as fast as the\n"
    "reader takes it), once or, with --loop, over and over. --binary writes every\n"
    "frame line as a binary receiver record instead (other lines are left out).\n"
    "--pty (the default) makes a pseudo-terminal and writes into it once a reader has\n"
    "opened it; --tcp listens on HOST:PORT (default host 127.0.0.1; port 0 picks a\n"
    "free one) and gives every client the recording from its start.\n"
    "The first line on standard output says where: the device path, or tcp:HOST:PORT.\n"
    "SIGINT or SIGTERM stops it.\n";

constexpr const char* kDefaultHost = "127.0.0.1";

struct arguments {
  replay_options options;
  bool binary = false;
  bool tcp = false;
  std::string host = kDefaultHost;
  int port = 0;
  std::string recording;
};

bool parse_tcp(std::string_view text, arguments& args) {
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    args.host = text.substr(0, colon);
    text.remove_prefix(colon + 1);
  }
  char* end = nullptr;
  const std::string digits(text);
  const long port = std::strtol(digits.c_str(), &end, 10);
  args.port = static_cast<int>(port);
  // TCP output is marked even when the text is rejected; parse then fails anyway.
  args.tcp = true;
  return !digits.empty() && *end == '\0' && port >= 0 && port <= 65535;
}

bool parse(int argc, char** argv, arguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option at the end with no value falls through to the last branch and fails the parse.
    const bool has_value = i + 1 < argc;
    if (arg == "--loop") {
      args.options.loop = true;
    } else if (arg == "--binary") {
      args.binary = true;
    } else if (arg == "--pty") {
      // Of --pty and --tcp, whichever comes last wins.
      args.tcp = false;
    } else if (arg == "--speed" && has_value) {
      char* end = nullptr;
      args.options.speed = std::strtod(argv[++i], &end);
      // The negated test also rejects NaN, for which every comparison is false.
      if (*end != '\0' || !(args.options.speed >= 0)) return false;
    } else if (arg == "--tcp" && has_value) {
      if (!parse_tcp(argv[++i], args)) return false;
    } else if (!arg.starts_with("--") && args.recording.empty()) {
      args.recording = arg;
    } else {
      return false;
    }
  }
  return !args.recording.empty();
}

// The text ends with " to " so the caller can append the device path or address, making the first
// line on standard output say where.
std::string describe(const arguments& args, std::size_t frames) {
  std::ostringstream text;
  text << "beastfeed-replay: writing " << args.recording << " (" << frames << " frames";
  text << (args.binary ? " as binary records, " : ", ");
  if (args.options.speed == 0) {
    text << "as fast as it is read";
  } else if (args.options.speed == 1) {
    text << "at recorded pace";
  } else {
    text << "at " << args.options.speed << " times recorded pace";
  }
  text << (args.options.loop ? ", looping" : "") << ") to ";
  return text.str();
}

int run_pty(const arguments& args, const std::vector<timed_chunk>& chunks) {
  pty_output pty;
  if (!pty.ok()) {
    std::cerr << "beastfeed-replay: cannot make a pseudo-terminal\n";
    return 1;
  }
  // std::endl flushes, so a parent reading standard output gets the path before this process
  // blocks waiting for a reader.
  std::cout << describe(args, stamped_chunks(chunks)) << pty.path() << std::endl;
  // False here means a stop came before any reader, which counts as a normal exit.
  if (!pty.wait_for_reader()) return 0;
  const replay_end end = replay(chunks, args.options, [&pty](std::string_view bytes) { return pty.write(bytes); });
  if (end == replay_end::finished) {
    std::cerr << "beastfeed-replay: end of " << args.recording << "\n";
    // After the recording ends, the terminal stays open until the reader closes it.
    pty.wait_until_reader_leaves();
  }
  if (end == replay_end::output_gone) std::cerr << "beastfeed-replay: the reader closed " << pty.path() << "\n";
  return 0;
}

int run_tcp(const arguments& args, const std::vector<timed_chunk>& chunks) {
  tcp_output server(args.host, args.port);
  if (!server.ok()) {
    std::cerr << "beastfeed-replay: cannot listen on " << args.host << ":" << args.port << ": " << server.error()
              << "\n";
    return 1;
  }
  // Printed and flushed before serving, so a caller can learn the chosen port when port 0 was
  // given.
  std::cout << describe(args, stamped_chunks(chunks)) << server.address() << std::endl;
  server.serve(chunks, args.options);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  arguments args;
  if (!parse(argc, argv, args)) {
    std::cerr << kUsage;
    // Exit status 2 means a usage error; 1 means the recording or the output could not be set up.
    return 2;
  }
  // A file that cannot be opened leaves the stream failed, and the check below catches that.
  std::ifstream file(args.recording, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  if (!file) {
    std::cerr << "beastfeed-replay: cannot read " << args.recording << "\n";
    return 1;
  }
  std::vector<timed_chunk> chunks = cut_recording(text.str());
  if (args.binary) {
    // Conversion runs per chunk after cutting, so each chunk keeps its timing while its frame
    // lines become records and other lines are dropped.
    for (timed_chunk& chunk : chunks) chunk.bytes = records_from_avr_text(chunk.bytes);
  }
  // Installed before any wait or write, so SIGINT or SIGTERM is handled both while waiting for a
  // reader and during the replay.
  install_stop_handlers();
  return args.tcp ? run_tcp(args, chunks) : run_pty(args, chunks);
}
