// Plays scripted devices on the libserialport stand-in for a program that a test starts as a
// process (tesseladmin-reader built against the stand-in). The script is the file named by
// TESSEL_FAKE_SERIAL_SCRIPT, one step a line, fields separated by tabs:
//
//   plug      NAME  DESCRIPTION  PRODUCT  MANUFACTURER  SERIAL  VENDOR-ID  PRODUCT-ID
//   failopen  NAME  CODE  MESSAGE
//   send      NAME  BYTES        (\r \n \t \\ and \xNN escapes)
//   quiet     NAME  [MS]         (the device sends nothing for that long, 1000 ms if not given)
//   pullout   NAME
//
// plug and failopen apply before main() runs, as does the stand-in's clock for the program's
// reader; send, quiet and pullout each wait until the program's reader sits in a wait on the
// device, each send until its bytes have been read and each quiet until it has passed.

#include "fake_serialport.h"
#include "reader/serial_port_helper.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> fields(const std::string &line)
{
    std::vector<std::string> result;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t'))
        result.push_back(field);
    return result;
}

std::string unescape(const std::string &text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            bytes += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'r')
            bytes += '\r';
        else if (c == 'n')
            bytes += '\n';
        else if (c == 't')
            bytes += '\t';
        else if (c == 'x' && i + 2 < text.size()) {
            bytes += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            bytes += c;
    }
    return bytes;
}

int number(const std::vector<std::string> &step, size_t index, int fallback)
{
    return step.size() > index && !step[index].empty() ? std::stoi(step[index]) : fallback;
}

std::string text(const std::vector<std::string> &step, size_t index)
{
    return step.size() > index ? step[index] : std::string();
}

struct Player
{
    Player()
    {
        const char *path = std::getenv("TESSEL_FAKE_SERIAL_SCRIPT");
        if (!path)
            return;
        std::ifstream file(path);
        std::vector<std::vector<std::string>> later;
        for (std::string line; std::getline(file, line);) {
            const std::vector<std::string> step = fields(line);
            if (step.size() < 2)
                continue;
            if (step[0] == "plug")
                FakeSerial::plugIn({step[1], text(step, 2), text(step, 3), text(step, 4), text(step, 5),
                                    number(step, 6, -1), number(step, 7, -1)});
            else if (step[0] == "failopen")
                FakeSerial::failOpen(step[1], number(step, 2, 0), text(step, 3));
            else
                later.push_back(step);
        }
        // Pauses of the device are the only time the reader sees pass.
        SerialPortHelper::setClock(&FakeSerial::now);
        if (later.empty())
            return;
        // Ends with the process.
        std::thread([later] {
            size_t reads = 0;
            for (const auto &step : later) {
                if (!FakeSerial::waitUntilInsideWait(step[1], std::chrono::seconds(20)))
                    return;
                if (step[0] == "send") {
                    FakeSerial::send(step[1], unescape(text(step, 2)));
                    if (!FakeSerial::waitForCalls("sp_nonblocking_read", ++reads, std::chrono::seconds(20)))
                        return;
                } else if (step[0] == "quiet") {
                    FakeSerial::quiet(step[1], std::chrono::milliseconds(number(step, 2, 1000)));
                    if (!FakeSerial::waitUntilTaken(step[1], std::chrono::seconds(20)))
                        return;
                } else if (step[0] == "pullout") {
                    FakeSerial::pullOut(step[1]);
                }
            }
        }).detach();
    }
};

const Player player;

} // namespace
