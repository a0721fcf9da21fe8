// A server in the database's place (or anyone on the plain connection to it) may ask, during
// the authentication switch, for a client plugin by name. The library opens the plugin before
// its list of allowed methods refuses it: the connection must give it no folder to find one in.
#include <gtest/gtest.h>
#include <mysql.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/db/uni_dac.h"
#include "platform/os/application_file.h"
#include "platform/os/file_system.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_sockets.h"

namespace {

std::string Packet(uint8_t sequence, const std::string& payload) {
  std::string packet(4, '\0');
  packet[0] = static_cast<char>(payload.size() & 0xFF);
  packet[1] = static_cast<char>((payload.size() >> 8) & 0xFF);
  packet[2] = static_cast<char>((payload.size() >> 16) & 0xFF);
  packet[3] = static_cast<char>(sequence);
  return packet + payload;
}

std::string U16(uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }

// Greets as a server whose default method is the password one, and answers the client's login
// with a switch to the plugin named, then waits for the client to hang up.
class PluginAskingServer {
 public:
  explicit PluginAskingServer(std::string plugin) : fPlugin(std::move(plugin)) {
    fListener = ListenOnLoopback(fPort);
    fThread = std::thread([this] { Serve(); });
  }
  ~PluginAskingServer() {
    fStop = true;
    fThread.join();
    CloseTestSocket(fListener);
  }
  uint16_t Port() const { return fPort; }

 private:
  void Serve() {
    if (WaitReadable({fListener}, 10000) != 0) return;
    const TestSocketHandle client = accept(fListener, nullptr, nullptr);
    const uint32_t capabilities = 0x1 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x20000 | 0x80000;
    const std::string salt1 = "abcdefgh", salt2 = "ijklmnopqrst";
    std::string greeting = std::string("\x0a") + "5.5.5-10.11.0-Scripted" + '\0' + std::string("\x01\0\0\0", 4) +
                           salt1 + '\0' + U16(capabilities & 0xFFFF) + "\x21" + U16(2) + U16(capabilities >> 16) +
                           "\x15" + std::string(10, '\0') + salt2 + '\0' + "mysql_native_password" + '\0';
    SendAll(client, Packet(0, greeting));
    char buffer[4096];
    if (WaitReadable({client}, 10000) == 0) {
      [[maybe_unused]] const auto got = recv(client, buffer, sizeof buffer, 0);  // the client's login
      SendAll(client, Packet(2, "\xfe" + fPlugin + '\0' + std::string(20, 'x') + '\0'));
      while (!fStop && WaitReadable({client}, 100) != 0) {
      }
      while (!fStop && WaitReadable({client}, 100) == 0 && recv(client, buffer, sizeof buffer, 0) > 0) {
      }
    }
    CloseTestSocket(client);
  }

  std::string fPlugin;
  TestSocketHandle fListener;
  uint16_t fPort = 0;
  std::thread fThread;
  std::atomic<bool> fStop{false};
};

class DatabasePlugins : public ::testing::Test {
 protected:
  // The plugin lies in the test folder, and beside this program, where the updater's folder
  // would hold one.
  void SetUp() override {
    std::filesystem::copy_file(QUORVEX_MARKER_PLUGIN, folder.Path("marker_auth.so"));
    std::filesystem::copy_file(QUORVEX_MARKER_PLUGIN, besideProgram / "marker_auth.so",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(besideProgram / "marker_auth.so.loaded");
  }
  void TearDown() override {
    std::filesystem::remove(besideProgram / "marker_auth.so");
    std::filesystem::remove(besideProgram / "marker_auth.so.loaded");
  }
  bool PluginLoaded(const std::filesystem::path& where) const {
    return std::filesystem::exists(where / "marker_auth.so.loaded");
  }

  TempFolder folder;
  const std::filesystem::path besideProgram = StringToUtf8(ExtractFilePath(ApplicationFileName()));
};

// The fixture shows the fault: given the updater's folder as its plugin folder, the library
// opens the plugin the server names although only the password method is allowed.
TEST_F(DatabasePlugins, TheLibraryOpensAPluginTheServerNamesFromItsPluginFolder) {
  PluginAskingServer server("marker_auth");
  MYSQL* mysql = mysql_init(nullptr);
  ASSERT_NE(mysql, nullptr);
  const std::string pluginFolder = folder.Path("").string();
  mysql_optionsv(mysql, MYSQL_PLUGIN_DIR, pluginFolder.c_str());
  mysql_optionsv(mysql, MARIADB_OPT_RESTRICTED_AUTH, "mysql_native_password");
  unsigned timeout = 10;
  mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &timeout);
  EXPECT_EQ(mysql_real_connect(mysql, "127.0.0.1", "quorvex", "x", "quorvex", server.Port(), nullptr, 0), nullptr);
  mysql_close(mysql);
  EXPECT_TRUE(PluginLoaded(folder.Path("")));
}

TEST_F(DatabasePlugins, TheConnectionLoadsNoPluginWhateverTheServerAsks) {
  for (const char* plugin : {"marker_auth", "../../marker_auth", "mysql", "native"}) {
    PluginAskingServer server(plugin);
    TUniConnectionSettings settings;
    settings.Server = u"127.0.0.1";
    settings.Port = server.Port();
    settings.Database = settings.Username = u"quorvex";
    settings.ConnectTimeoutSeconds = 10;
    TUniConnection connection(settings);
    EXPECT_THROW(connection.Connect(), EDatabaseError) << plugin;
    EXPECT_FALSE(PluginLoaded(besideProgram)) << plugin;
  }
  EXPECT_EQ(NoPluginFolder(), ApplicationFileName() + u"/plugin") << "a folder below a file, which none can be";
}

}  // namespace
