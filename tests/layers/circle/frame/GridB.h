/*
 * An empty type; GridA.cpp includes this header, which includes nothing itself.
 */
#pragma once
struct GridB {};
