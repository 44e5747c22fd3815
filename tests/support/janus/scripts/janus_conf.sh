#!/bin/sh
# Builds a private Janus configuration folder (JCONF) from the packaged one in /etc/janus:
# only the WebSocket transport and the AudioBridge, VideoRoom and TextRoom plugins, bound to the
# gateway's private address, string room ids, and a few fixed rooms.
# Usage: JCONF=DIR RECLAIM=SECONDS janus_conf.sh [JANUS_IP] [ENFORCE]   (defaults 10.213.0.2, 10.213.0.2, 0)
set -e
IP=${1:-10.213.0.2}
ENF=${2:-$IP}
D=${JCONF:?set JCONF to the folder for the generated configuration}
rm -rf "$D"; mkdir -p "$D"
cp /etc/janus/*.jcfg "$D"/
cd "$D"
# ---- janus.jcfg ----
sed -i \
 -e "s|^\s*configs_folder = .*|\tconfigs_folder = \"$D\"|" \
 -e "s|^\s*debug_level = .*|\tdebug_level = ${DEBUG_LEVEL:-4}|" \
 -e "s|^\s*#reclaim_session_timeout = .*|\treclaim_session_timeout = ${RECLAIM:-0}|" \
 -e "s|^\s*#interface = .*|\tinterface = \"$IP\"|" \
 -e "s|^\s*ice_ignore_list = \"vmnet\"|\tice_enforce_list = \"$ENF\"|" \
 -e "s|^\s*#rtp_port_range = .*|\trtp_port_range = \"20000-20200\"|" \
 -e "s|^\s*#disable = \"libjanus_voicemail.so,libjanus_recordplay.so\"|\tdisable = \"libjanus_echotest.so,libjanus_duktape.so,libjanus_lua.so,libjanus_nosip.so,libjanus_recordplay.so,libjanus_sip.so,libjanus_streaming.so,libjanus_videocall.so,libjanus_voicemail.so\"|" \
 -e "s|^\s*#disable = \"libjanus_rabbitmq.so\"|\tdisable = \"libjanus_http.so,libjanus_mqtt.so,libjanus_nanomsg.so,libjanus_pfunix.so,libjanus_rabbitmq.so\"|" \
 -e "s|^\s*#disable = \"libjanus_jsonlog.so\"|\tdisable = \"libjanus_jsonlog.so\"|" \
 -e "s|^\s*#disable = \"libjanus_sampleevh.so\"|\tdisable = \"libjanus_gelfevh.so,libjanus_mqttevh.so,libjanus_nanomsgevh.so,libjanus_rabbitmqevh.so,libjanus_sampleevh.so,libjanus_wsevh.so\"|" \
 janus.jcfg
# ---- websockets transport: plain ws + admin ws, bound to $IP only ----
sed -i \
 -e "s|^\s*#ws_ip = .*|\tws_ip = \"$IP\"|" \
 -e "s|^\s*admin_ws = false.*|\tadmin_ws = true|" \
 -e "s|^\s*#admin_ws_ip = .*|\tadmin_ws_ip = \"$IP\"|" \
 -e "s|^\s*json = \"indented\".*|\tjson = \"compact\"|" \
 janus.transport.websockets.jcfg
# ---- plugins: string ids + fixed rooms ----
for p in audiobridge textroom videoroom; do
  sed -i -e "s|^\s*#string_ids = true|\tstring_ids = true|" janus.plugin.$p.jcfg
done
sed -i -e "s|^\s*json = \"indented\".*|\tjson = \"compact\"|" janus.plugin.textroom.jcfg
cat >> janus.plugin.audiobridge.jcfg <<'EOR'

room-fixed-voice: {
	description = "Fixed voice room with the client and agent groups"
	sampling_rate = 48000
	groups = [ "client", "agent" ]
}
EOR
cat >> janus.plugin.textroom.jcfg <<'EOR'

room-fixed-chat: {
	description = "Fixed chat room"
}
EOR
cat >> janus.plugin.videoroom.jcfg <<'EOR'

room-fixed-screen: {
	description = "Fixed screen share room"
	publishers = 4
	videocodec = "vp8"
}
EOR
