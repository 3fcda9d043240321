// SPDX-License-Identifier: GPL-3.0-or-later
/* Reorders packets of an NFQUEUE queue: holds PERCENT % of them for DELAY_MS
 * while the others pass, so held packets arrive after later ones.
 * Usage: nfq_reorder QUEUE PERCENT DELAY_MS   (ends on SIGTERM/SIGINT) */
#include <arpa/inet.h>
#include <libnetfilter_queue/libnetfilter_queue.h>
#include <linux/netfilter.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

// Caps the number of held packets; once full, every new packet is accepted at once instead of
// being held.
#define MAX_HELD 4096

// Queued packet ids with their due time in monotonic ms. release keeps them in arrival order.
static struct {
    uint32_t id;
    int64_t due;
} held[MAX_HELD];
static int held_count;
static int percent, delay_ms;
// Written only by the signal handler; volatile sig_atomic_t lets the main loop see the change.
static volatile sig_atomic_t stop;

// A monotonic clock, so a change of wall time cannot release packets early or late.
static int64_t now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Called from nfq_handle_packet for each queued packet. A held packet gets no verdict yet, so it
// waits until release accepts it. With percent 25, rand() % 100 values 0..24 hold a packet, about
// one in four.
static int on_packet(struct nfq_q_handle *qh, struct nfgenmsg *msg, struct nfq_data *nfa, void *data)
{
    (void)msg;
    (void)data;
    struct nfqnl_msg_packet_hdr *ph = nfq_get_msg_packet_hdr(nfa);
    if (!ph)
        return 0;
    uint32_t id = ntohl(ph->packet_id);
    if (held_count < MAX_HELD && rand() % 100 < percent) {
        held[held_count].id = id;
        held[held_count].due = now_ms() + delay_ms;
        held_count++;
        return 0;
    }
    return nfq_set_verdict(qh, id, NF_ACCEPT, 0, NULL);
}

// Accepts packets that are due, or every packet when all is set, and compacts the rest to the
// front. kept never exceeds i, so no entry is overwritten before it is read.
static void release(struct nfq_q_handle *qh, int all)
{
    int64_t t = now_ms();
    int kept = 0;
    for (int i = 0; i < held_count; i++) {
        if (all || held[i].due <= t)
            nfq_set_verdict(qh, held[i].id, NF_ACCEPT, 0, NULL);
        else
            held[kept++] = held[i];
    }
    held_count = kept;
}

static void on_signal(int s)
{
    (void)s;
    stop = 1;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s QUEUE PERCENT DELAY_MS\n", argv[0]);
        return 2;
    }
    int queue = atoi(argv[1]);
    percent = atoi(argv[2]);
    delay_ms = atoi(argv[3]);
    // Seeded from the clock, so each run holds a different set of packets.
    srand((unsigned)now_ms());
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);

    struct nfq_handle *h = nfq_open();
    if (!h) {
        perror("nfq_open");
        return 1;
    }
    struct nfq_q_handle *qh = nfq_create_queue(h, (uint16_t)queue, &on_packet, NULL);
    // NFQNL_COPY_META copies only metadata, since only the packet id is used.
    if (!qh || nfq_set_mode(qh, NFQNL_COPY_META, 0) < 0) {
        perror("nfq_create_queue");
        nfq_close(h);
        return 1;
    }
    int fd = nfq_fd(h);
    char buf[65536] __attribute__((aligned));
    // Printed only after the queue is bound; a caller can wait for this line before sending
    // traffic.
    printf("ready\n");
    fflush(stdout);
    while (!stop) {
        // Polls every 1 ms while packets are held, so each leaves about DELAY_MS after arrival.
        // Otherwise it polls every 100 ms, still checking stop.
        int timeout = held_count ? 1 : 100;
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, timeout) > 0) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n > 0)
                nfq_handle_packet(h, buf, (int)n);
        }
        release(qh, 0);
    }
    // On stop, every held packet is accepted before the queue goes, so none is left without a
    // verdict.
    release(qh, 1);
    nfq_destroy_queue(qh);
    nfq_close(h);
    return 0;
}
