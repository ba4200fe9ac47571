#!/usr/bin/env python3
"""Writes the seed corpora of the SportIdent and Emit fuzz targets.

The seeds are small synthetic inputs in the formats the targets read: station
link byte streams and card memory images (SportIdent), 250 Reader and MTR byte
streams (Emit), each with the leading byte that picks the piece size. Run from
the project root; the files go to fuzz/corpus/<target>/.
"""
import os

STX, ETX, DLE = 0x02, 0x03, 0x10


def si_frame(content):
    """A legacy frame as a station sends it: STX, content with DLE escapes, ETX."""
    out = bytearray([STX])
    for b in content:
        if b < 0x20:
            out.append(DLE)
        out.append(b)
    out.append(ETX)
    return bytes(out)


def with_sum(cmd, body):
    return bytes([cmd]) + bytes(body) + bytes([sum(body) & 0xFF])


def si_crc(data):
    count = len(data)
    if count < 2:
        return 0
    crc = (data[0] << 8) | data[1]
    if count == 2:
        return crc
    pos = 2
    for rnd in range(count // 2, 0, -1):
        if rnd > 1:
            word = (data[pos] << 8) | data[pos + 1]
            pos += 2
        else:
            word = (data[pos] << 8) if count & 1 else 0
        for _ in range(16):
            top = crc & 0x8000
            crc = (crc << 1) & 0xFFFF
            if word & 0x8000:
                crc += 1
            if top:
                crc ^= 0x8005
            word = (word << 1) & 0xFFFF
    return crc


def si5_image(number=12345, punches=12):
    img = bytearray(128)
    img[4] = (number >> 8) & 0xFF
    img[5] = number & 0xFF
    img[6] = 1
    img[17], img[18] = 0x00, 0x07          # start number
    img[19], img[20] = 0x0E, 0x10          # start
    img[21], img[22] = 0x12, 0x34          # finish
    img[23] = punches + 1
    img[24] = ord('V')
    img[25], img[26] = 0x0D, 0x00          # check
    img[27] = 0x17
    for i in range(1, min(punches, 30) + 1):
        b = (i - 1) // 5 + 2
        p = i % 5 or 5
        img[16 * b + 3 * p - 2] = 30 + i
        img[16 * b + 3 * p - 1] = 0x0F
        img[16 * b + 3 * p] = i
    for i in range(31, punches + 1):
        img[16 * (i - 29)] = 100 + i
    return bytes(img)


def si6_block(block, number=821003, punches=40):
    img = bytearray([0xEE] * 128)
    if block == 0:
        img[10:14] = number.to_bytes(4, 'big')
        img[18] = punches
        img[20:24] = bytes([0x05, 0x0A, 0x12, 0x34])   # finish
        img[24:28] = bytes([0x05, 0x01, 0x10, 0x00])   # start
        img[40:44] = (-1 & 0xFFFFFFFF).to_bytes(4, 'big')
        img[48:68] = b'Muster'.ljust(20)
        img[68:88] = b'Erika'.ljust(20)
    elif 2 <= block <= 7:
        first = 1 if block == 6 else 33 if block == 7 else 65 + 32 * (block - 2)
        for k in range(32):
            n = first + k
            if n > punches:
                break
            img[4 * k:4 * k + 4] = bytes([0x05, 30 + n % 200, 0x11, n])
    return bytes(img)


def si6_block_frame(block, **kw):
    return with_sum(ord('a'), bytes([0, block]) + si6_block(block, **kw))


def emit_sum_fix(r, n):
    return (256 - (sum(r[:n]) & 0xFF)) & 0xFF


def emit250(card, entries):
    r = bytearray(217)
    r[0] = r[1] = 0xFF
    r[2:5] = card.to_bytes(3, 'little')
    r[6], r[7] = 27, 14
    for i, (code, secs) in enumerate(entries):
        r[10 + 3 * i] = code
        r[11 + 3 * i:13 + 3 * i] = secs.to_bytes(2, 'little')
    r[160:169] = b'Emit test'
    r[216] = emit_sum_fix(r, 216)
    return bytes(r)


def mtr_card(card, entries):
    r = bytearray(234)
    r[0:4] = b'\xff' * 4
    r[4], r[5] = 230, ord('M')
    r[6:8] = (14209).to_bytes(2, 'little')
    r[8:14] = bytes([19, 12, 9, 22, 14, 1])
    r[20:23] = card.to_bytes(3, 'little')
    r[23], r[24] = 27, 14
    for i, (code, secs) in enumerate(entries):
        r[26 + 3 * i] = code
        r[27 + 3 * i:29 + 3 * i] = secs.to_bytes(2, 'little')
    r[176:185] = b'Emit test'
    r[232] = sum(r[:232]) & 0xFF
    return bytes(r)


def mtr_status(recent, oldest):
    r = bytearray(59)
    r[0:4] = b'\xff' * 4
    r[4], r[5] = 55, ord('S')
    r[6:8] = (14209).to_bytes(2, 'little')
    r[8:14] = bytes([24, 5, 4, 8, 0, 0])
    r[17:21] = recent.to_bytes(4, 'little')
    r[21:25] = oldest.to_bytes(4, 'little')
    r[25:29] = oldest.to_bytes(4, 'little')
    r[57] = sum(r[:57]) & 0xFF
    return bytes(r)


def controls(seed):
    return [(0, 0)] + [(31 + (seed * 7 + i * 13) % 200, seed * 10 + i * 97) for i in range(1, 9)] + [(250, 4000 + seed)]


def write(target, name, data):
    folder = os.path.join('fuzz', 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def main():
    # ---- SportIdent frames: piece-size byte, then the bytes on the line.
    punch = bytes([0x53, 0x05, 0x1F, 0x05, 0x01, 0x02, 0x00, 0x01, 0x00, 0x06])
    crc = si_crc(punch)
    s_frame = punch + bytes([crc >> 8, crc & 0xFF])
    write('sportident_frames', 'si5_inserted_read_removed',
          bytes([7]) + si_frame(b'FI') + si_frame(with_sum(ord('1'), bytes([0]) + si5_image())) + si_frame(b'FO'))
    write('sportident_frames', 'si6_inserted_blocks_0_6_7',
          bytes([63]) + si_frame(b'f' + bytes(3) + (821003).to_bytes(4, 'big'))
          + b''.join(si_frame(si6_block_frame(b)) for b in (0, 6, 7)))
    write('sportident_frames', 'si6_192_punch_answer',
          bytes([31]) + b''.join(si_frame(si6_block_frame(b, punches=101)) for b in range(8)))
    write('sportident_frames', 'online_and_legacy_punches',
          bytes([0]) + si_frame(s_frame) + si_frame(b'T' + punch[1:] + bytes(2))
          + si_frame(with_sum(ord('3'), bytes([31, 0x30, 0x39, 0x10, 0x00]))) + bytes([0x06, 0x15]))
    write('sportident_frames', 'handshake_and_backup_reply',
          bytes([12]) + si_frame(b'q\x00M') + si_frame(b'p\x00S')
          + si_frame(b's\x00\x00' + bytes(14)) + si_frame(b't\x00\x01\x00\x06' + bytes(range(6))))
    write('sportident_frames', 'noise_then_card',
          bytes([3]) + bytes([0x13, 0x02, 0xF5, 0x80, 0x44, 0x02, 0x61, 0x10, 0x7E, 0x02, 0x5A, 0x01])
          + si_frame(b'FI'))

    # ---- SportIdent cards: an SI-card 5 frame body, SI-card 6 block frames,
    # station backup images.
    write('sportident_cards', 'si5_36_punches', bytes([0]) + si5_image(punches=36) + bytes([0]))
    write('sportident_cards', 'si5_not_valid', bytes([0]) + si5_image()[:24] + b'X' + si5_image()[25:] + bytes([0]))
    write('sportident_cards', 'si6_blocks_0_6_7', b''.join(si6_block_frame(b) for b in (0, 6, 7)))
    write('sportident_cards', 'si6_192_punches', b''.join(si6_block_frame(b, punches=150) for b in range(8)))
    write('sportident_cards', 'backup_images',
          b''.join(bytes([0]) + si6_block(b) for b in (7, 6, 0)) + bytes([0]) + si5_image())

    # ---- Emit 250 Reader: block-size byte, then the values after the XOR.
    write('emit_reader_stream', 'one_card', bytes([0]) + emit250(208560, controls(1)))
    write('emit_reader_stream', 'repeats_noise_two_cards',
          bytes([30]) + emit250(300011, controls(2)) * 2 + b'\x13\x37\xff\x42' + emit250(208639, controls(3)))
    write('emit_reader_stream', 'cut_short_then_card',
          bytes([5]) + emit250(300022, controls(4))[:120] + emit250(300033, controls(5)))

    # ---- Emit MTR: block-size byte, then the bytes as received.
    write('emit_mtr_stream', 'status_and_cards',
          bytes([0]) + mtr_status(3, 1) + mtr_card(208560, controls(1)) + mtr_card(206853, controls(2)))
    write('emit_mtr_stream', 'cut_short_record',
          bytes([11]) + mtr_card(4710, controls(0)) + mtr_card(4711, controls(1))[:120] + mtr_card(4712, controls(2)))
    write('emit_mtr_stream', 'empty_mtr_status', bytes([2]) + mtr_status(66, 67))
    damaged = bytearray(mtr_card(4713, controls(3)))
    damaged[100] ^= 0x20
    write('emit_mtr_stream', 'damaged_record',
          bytes([40]) + bytes(damaged) + b'\xff\xff\xff\x10X' + mtr_card(4714, controls(4)))


if __name__ == '__main__':
    main()
