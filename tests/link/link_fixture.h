// A simulator on a pseudo-terminal and g_serialPort open on it, with a short read budget so
// that failing exchanges end quickly; tests about the budget set their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "acquisition/store.h"
#include "link/instrument_link.h"
#include "link/serial_port.h"
#include "support/sim_peer.h"

class LinkTest : public ::testing::Test {
protected:
    static constexpr int kShortBudget = 5;

    void TearDown() override {
        g_serialPort.Close();
        g_serialPort.m_readExtraPolls = 100;
        g_instrumentType = kModelQM1;
        m_sim.reset();
        if (!m_log.empty())
            std::remove(m_log.c_str());
    }

    // Starts qmx-sim with args (and a request log) and opens g_serialPort on it.
    void StartSim(std::vector<std::string> args, int model) {
        m_log = ::testing::TempDir() + "qmx-sim-" + std::to_string(::getpid()) + ".log";
        args.insert(args.end(), {"--log", m_log});
        m_sim = std::make_unique<SimPeer>(args);
        ASSERT_FALSE(m_sim->Path().empty()) << "qmx-sim did not start (QMX_SIM set?)";
        g_instrumentType = model;
        g_serialPort.m_portName = m_sim->Path();
        g_serialPort.m_baud = 2400;
        g_serialPort.m_readExtraPolls = kShortBudget;
        ASSERT_EQ(g_serialPort.Open(), 1);
    }

    // Requests the simulator received, one hex line each ("85 01"), without its remarks.
    std::vector<std::string> Requests() const {
        std::vector<std::string> lines;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#')
                lines.push_back(line);
        return lines;
    }

    std::unique_ptr<SimPeer> m_sim;
    std::string m_log;
};
