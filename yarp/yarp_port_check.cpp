/*
 * Lists the local port names the robot would use and asks the name server for each, returning the
 * first that has a valid contact.
 */
#include "yarp/yarp_port_check.h"

#include "robot/sim_robot.h"
#include "yarp/yarp_backend.h"

#include <yarp/os/Contact.h>
#include <yarp/os/Network.h>

#include <vector>

std::string yarp_local_port_taken() {
  yarp_messages_to_stderr();
  yarp::os::Network network;
  if (!yarp::os::Network::checkNetwork(yarp_backend::reply_timeout)) return "";
  std::vector<std::string> names = {"/sim/world", "/sim/worldrpc", "/sim/rhand_touch", "/sim/image/in"};
  // The ports each remote control board opens under its local prefix.
  for (int part : {0, 1, 3})
    for (const char* port : {"/rpc:o", "/command:o", "/stateExt:i"}) names.push_back("/sim" + getPort(part) + port);
  // Four fixed names and three ports for each of three parts make at most 13 queries.
  for (const std::string& name : names)
    if (yarp::os::Network::queryName(name).isValid()) return name;
  return "";
}
